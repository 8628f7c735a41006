// The phrase list compiler and the mktemplate tool.

#include <sys/wait.h>

#include <cstdlib>

#include "importer/template_compiler.h"
#include "importer/tokens.h"
#include "importer_support.h"

namespace kv::test {
namespace {

// Checks the phrase list compiler from both sides: lists it must refuse, and lists whose compiled
// bytes are loaded back and walked word by word. Text goes through parse_phrase_list and then
// compile_phrase_list; the bytes either feed the Compiled helper or are compared with a database
// file. The last tests run the mktemplate program itself and look at its exit status, its error
// output and the file it writes. Line numbers in errors start at 1 and count comments and blank
// lines.
struct Refusal {
    const char* name;
    const char* list;
    int line;
    const char* says;  // part of the message
};

class RefusedList : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedList, NamesTheLine) {
    const Refusal& r = GetParam();
    try {
        compile_phrase_list(parse_phrase_list(r.list));
        FAIL() << "accepted";
    } catch (const PhraseListError& e) {
        EXPECT_EQ(e.line, r.line);
        EXPECT_NE(std::string(e.what()).find(r.says), std::string::npos) << e.what();
        EXPECT_EQ(describe_error(e, "p.txt").rfind("p.txt:" + std::to_string(r.line) + ": ", 0), 0u)
            << describe_error(e, "p.txt");
    }
}

// LongWord has 26 + 14 = 40 letters against a limit of 39, and TooManyWords 52 words against 50.
// The literal in UnprintableWord is split after \x01 because B is a hex digit and would join the
// escape. The name of a case becomes part of its test's name, so it must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Lists, RefusedList,
    ::testing::Values(
        Refusal{"SameWords", "# two phrases\n1 1 start Open the <int>\n\n2 1 cont Open the <int>\n", 4,
                "same words as phrase 1 on line 2"},
        Refusal{"SameWordsSameId", "7 0 cont ----\n7 0 cont ----\n", 2, "same words as phrase 7 on line 1"},
        Refusal{"NumberAsWord", "1 1 start Walls 12\n", 1, "reads as a number"},
        Refusal{"DecimalAsWord", "words ok\n1 1 start Walls .5\n", 2, "reads as a number"},
        Refusal{"LongWord", "1 1 start abcdefghijklmnopqrstuvwxyzabcdefghijklmn\n", 1, "longer than 39"},
        Refusal{"UnprintableWord", "1 1 start A\x01" "B\n", 1, "cannot hold"},
        Refusal{"StartWithoutSection", "1 0 start A\n", 1, "needs a section"},
        Refusal{"SectionTooBig", "1 256 start A\n", 1, "section"},
        Refusal{"IdZero", "0 1 start A\n", 1, "phrase id"},
        Refusal{"IdTooBig", "65536 1 start A\n", 1, "phrase id"},
        Refusal{"BadFlag", "1 1 begin A\n", 1, "start"},
        Refusal{"NoWords", "1 1 start\n", 1, "expected"},
        Refusal{"OtherSectionSameId", "1 1 start A\n1 6 start B\n", 2, "another section or flag than on line 1"},
        Refusal{"PlaceholderInWords", "words <int>\n", 1, "placeholder"},
        Refusal{"TooManyWords",
                "1 1 start a b c d e f g h i j k l m n o p q r s t u v w x y z A B C D E F G H I J K L M N O P Q R S "
                "T U V W X Y Z\n",
                1, "at most 50"}),
    [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

TEST(PhraseCompiler, EmptyListIsRefused) {
    EXPECT_THROW(compile_phrase_list(parse_phrase_list("# nothing\n")), PhraseListError);
}

// Loads a compiled list and walks a line of words through it.
class Compiled {
public:
    explicit Compiled(std::string_view list) : db_(rep_) {
        db_.load_templates_from_bytes(compile_phrase_list(parse_phrase_list(list)));
    }
    // Walks from state 0 until a tag has no transition; 0 means no way on, so s keeps the last
    // state reached. Patterns completed on the way are not recorded here: the last state itself
    // must name the longest one. A B C completes no pattern at C, yet its state still gives phrase
    // 1, from A B.
    PhraseState recognise(std::string_view line) {
        TokenLine t(&db_);
        const int n = t.tokenise_line(line);
        std::uint16_t s = 0;
        for (int i = 0; i < n; ++i) {
            const std::uint16_t next = db_.transition(s, t.tag(i));
            if (!next) break;
            s = next;
        }
        return db_.phrase_of_state(s);
    }
    TemplateDb& db() { return db_; }

private:
    // Declared before db_ because members are built in this order and db_ is constructed from it.
    RecordingReporter rep_;
    TemplateDb db_;
};

TEST(PhraseCompiler, LongestCompletedPatternWins) {
    Compiled c("1 1 start A B\n"
               "2 6 cont A B C D\n"
               "3 6 cont A <int>\n"
               "3 6 cont A <dec> <word>\n"
               "4 0 cont <word>\n"
               "words Z\n");
    // A listed word does not count for the word placeholder, hence 0 for Z A B, and case matters,
    // hence 4 for a B. A 1.5 needs one more word to complete phrase 3, whereas A 5 is already
    // complete and the B after it is left over.
    struct Case {
        const char* line;
        int phrase;
    } cases[] = {
        {"A B", 1},       {"A B C D", 2}, {"A B C X", 1}, {"A B C", 1},   {"A B C D E", 2},
        {"A 5 B", 3},     {"A 1.5 x", 3}, {"A 1.5", 0},   {"A", 0},       {"x y z", 4},
        {"Z A B", 0},     {"5 A B", 0},   {"a B", 4},     {"A Z", 0},
    };
    for (const Case& k : cases) EXPECT_EQ(c.recognise(k.line).phrase_id, k.phrase) << k.line;
    const PhraseState two = c.recognise("A B C D");
    EXPECT_TRUE(two.complete);
    EXPECT_EQ(two.section, 6);
    EXPECT_TRUE(two.continues);
    EXPECT_FALSE(c.recognise("A B").continues);
    EXPECT_NE(c.db().dictionary_lookup("Z"), 0u);  // a listed word without a pattern
    EXPECT_EQ(c.db().dictionary_lookup("x"), 0u);
}

TEST(PhraseCompiler, DictionaryOfManySimilarWords) {
    std::string list;
    std::vector<std::string> words;
    for (int i = 0; i < 400; ++i) {
        std::string w = "w";
        // Writes i in base 3, lowest digit first: 5 gives wcb. Many words are beginnings of
        // others, but they stay distinct because the last digit written is not zero.
        for (int k = i; k; k /= 3) w += static_cast<char>('a' + k % 3);
        words.push_back(w);
        list += std::to_string(i + 1) + " 1 start " + w + "\n";
    }
    Compiled c(list);
    for (std::size_t i = 0; i < words.size(); ++i) {
        EXPECT_EQ(c.recognise(words[i]).phrase_id, static_cast<int>(i + 1)) << words[i];
        EXPECT_EQ(c.db().dictionary_lookup(words[i] + "a" + "z"), 0u);
    }
}

TEST(PhraseCompiler, BuiltTemplateIsTheShippedList) {
    const std::string list = read_file(std::string(KV_DATA_DIR) + "/phrases.txt");
    const std::vector<std::uint8_t> bytes = compile_phrase_list(parse_phrase_list(list));
    EXPECT_EQ(read_file(built_template_path()), std::string(bytes.begin(), bytes.end()));
}

// The arguments reach the shell as written, so paths in them must hold no spaces. Answers the exit
// status, or -1 if the tool did not exit normally.
int run_tool(const std::string& args, const std::string& err_file) {
    const std::string cmd = std::string(KV_MKTEMPLATE_PATH) + " " + args + " 2>" + err_file;
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Different flags do not make phrases 6 and 9 distinct: the words alone decide, and a refused list
// leaves no output file.
TEST(Mktemplate, RefusesAnAmbiguousListNamingTheLine) {
    ScratchDir dir;
    write_file(dir.file("list.txt"), "1 1 start Vostrel Games\n6 6 start Characters of Position\n"
                                     "9 6 cont Characters of Position\n");
    EXPECT_EQ(run_tool(dir.file("list.txt") + " " + dir.file("out.db"), dir.file("err")), 1);
    EXPECT_EQ(read_file(dir.file("err")),
              dir.file("list.txt") + ":3: phrase 9 has the same words as phrase 6 on line 2\n");
    EXPECT_FALSE(fs::exists(dir.file("out.db")));
}

TEST(Mktemplate, WritesTheCompiledList) {
    ScratchDir dir;
    const std::string list = "1 1 start Vostrel Games\n5 0 cont <word>\n";
    write_file(dir.file("list.txt"), list);
    ASSERT_EQ(run_tool(dir.file("list.txt") + " " + dir.file("out.db"), dir.file("err")), 0);
    const std::vector<std::uint8_t> bytes = compile_phrase_list(parse_phrase_list(list));
    EXPECT_EQ(read_file(dir.file("out.db")), std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(run_tool(dir.file("missing.txt") + " " + dir.file("out2.db"), dir.file("err")), 1);
    EXPECT_EQ(run_tool("only-one-argument", dir.file("err")), 2);
}

}  // namespace
}  // namespace kv::test

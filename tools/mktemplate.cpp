// mktemplate: builds the importer's template database from the phrase list.
//
//   mktemplate PHRASES OUTPUT
//
// PHRASES is the readable phrase list (data/phrases.txt; its format is
// described in importer/template_compiler.h). OUTPUT receives the template
// database "template.db": string pool, dictionary tree with its 256 roots,
// phrase states, transitions and phrase table, all numbers big-endian.
//
// A list that is ambiguous or that the file cannot represent is refused
// with "PHRASES:LINE: reason" and exit status 1; nothing is written then.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "importer/template_compiler.h"

namespace {

bool write_all(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: mktemplate PHRASES OUTPUT\n";
        return 2;
    }
    const std::string input = argv[1];
    const std::string output = argv[2];
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::cerr << input << ": cannot be read\n";
        return 1;
    }
    std::ostringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();
    std::vector<std::uint8_t> bytes;
    try {
        bytes = kv::compile_phrase_list(kv::parse_phrase_list(text));
    } catch (const kv::PhraseListError& e) {
        std::cerr << kv::describe_error(e, input) << '\n';
        return 1;
    }
    if (!write_all(output, bytes)) {
        std::cerr << output << ": cannot be written\n";
        return 1;
    }
    return 0;
}

#include "foundation/item_list.h"

#include <fcntl.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>

#include "foundation/atomic_file.h"
#include "foundation/format.h"
#include "foundation/paths.h"
#include "foundation/string_ids.h"

namespace kv {
namespace {

constexpr std::size_t kNameMax = sizeof(ItemRecord::name) - 1;
constexpr std::string_view kTempName = "items.tmp";

// One piece of a line: at most ItemList::kLineLimit bytes, up to and
// including a line feed. A longer line is read as several pieces. The file
// is read in blocks, and each piece is found with memchr and copied whole.
class LineReader {
public:
    // Reads the file open on descriptor fd of sys; the blocks are the only
    // buffer (the same reads an unbuffered stream would make).
    LineReader(Sys& sys, int fd) : sys_(sys), fd_(fd) {}
    // False at the end of the file.
    bool next() {
        constexpr std::size_t kLimit = ItemList::kLineLimit;
        len_ = 0;
        while (len_ < kLimit) {
            if (next_ == end_ && !refill()) break;
            const std::size_t avail = std::min(kLimit - len_, end_ - next_);
            const char* from = block_ + next_;
            const void* lf = std::memchr(from, '\n', avail);
            const std::size_t n = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - from) + 1 : avail;
            std::memcpy(buf_ + len_, from, n);
            len_ += n;
            next_ += n;
            if (lf) break;
        }
        buf_[len_] = '\0';
        return len_ > 0;
    }
    // Back to the start of the file.
    void rewind() {
        (void)sys_.lseek(fd_, 0, SEEK_SET);
        next_ = end_ = 0;
        at_end_ = false;
    }
    const char* c_str() const { return buf_; }
    std::string_view bytes() const { return {buf_, len_}; }

private:
    // A block is read until it is full or the file ends, as fread fills
    // it; what came before a read error counts.
    bool refill() {
        next_ = 0;
        end_ = 0;
        // The end of the file stays the end until the rewind: no read to
        // learn it again.
        while (!at_end_ && end_ < sizeof block_) {
            const ssize_t n = sys_.read(fd_, block_ + end_, sizeof block_ - end_);
            if (n < 0) break;
            if (n == 0) at_end_ = true;
            end_ += static_cast<std::size_t>(n);
        }
        return end_ > 0;
    }

    Sys& sys_;
    int fd_;
    char buf_[ItemList::kLineLimit + 1] = {};
    std::size_t len_ = 0;
    char block_[8192];
    std::size_t next_ = 0;
    std::size_t end_ = 0;
    bool at_end_ = false;
};

// The decimal number at the start of a line (leading blanks and a sign
// allowed); 0 when there is none. Saturates far outside the 16-bit range.
long line_number(const char* line) {
    const char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long v = 0;
    while (*p >= '0' && *p <= '9') {
        if (v < 1000000) v = v * 10 + (*p - '0');
        ++p;
    }
    return negative ? -v : v;
}

bool has_comma(const char* line) { return std::strchr(line, ',') != nullptr; }

// The name: what follows the first comma up to CR, LF or the end, cut to
// the record's size.
void copy_name(const char* line, char (&name)[sizeof(ItemRecord::name)]) {
    std::memset(name, 0, sizeof name);
    const char* comma = std::strchr(line, ',');
    if (!comma) return;
    std::size_t n = std::strcspn(comma + 1, "\r\n");
    std::memcpy(name, comma + 1, std::min(n, kNameMax));
}

// Opens the file for reading as fopen(path, "rb") does; the descriptor,
// closed with the object, or -1.
struct ReadOnlyFile {
    ReadOnlyFile(Sys& on, const std::string& path) : sys(on), fd(on.open(path.c_str(), O_RDONLY)) {}
    ~ReadOnlyFile() {
        if (fd >= 0) (void)sys.close(fd);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    Sys& sys;
    const int fd;
};

}  // namespace

void ItemList::load_item_list(const std::string& file_name) {
    free_item_list();
    file_name_ = file_name;
    if (!cache_) {
        read_item_list();
        return;
    }
    // The stamp is taken before the file is read: a file changed while it
    // is read gets a stamp of its own, so the items kept are never taken
    // for a file they did not come from. Only a load that returns has
    // reported nothing (every report here is a fatal error), so only that
    // one is kept.
    const std::optional<FileStamp> stamp = file_stamp(data_path(file_name), *sys_);
    if (stamp && cache_->stamp == stamp) {
        items_ = cache_->items;
        return;
    }
    cache_->clear();
    read_item_list();
    if (stamp) {
        cache_->items = items_;
        cache_->stamp = stamp;
    }
}

void ItemList::read_item_list() {
    const ReadOnlyFile f(*sys_, data_path(file_name_));
    if (f.fd < 0) rep_.fatal_error(strings_.get_string(sid::kItemListCannotOpen));
    LineReader line(*sys_, f.fd);

    if (!line.next()) rep_.fatal_error(strings_.get_string(sid::kItemListOnlyHeader));
    bool header = !has_comma(line.c_str());
    if (header && !line.next()) rep_.fatal_error(strings_.get_string(sid::kItemListOnlyHeader));

    // Counting pass. Numbers are 16-bit; one that does not fit cannot keep
    // the order and is reported like one out of order.
    auto check = [&](long number, long previous, bool first) {
        if ((!first && number <= previous) || number < INT16_MIN || number > INT16_MAX)
            rep_.fatal_error(format_checked(strings_.get_string(sid::kItemListOrderFormat),
                                            {static_cast<long long>(number)}));
    };
    std::size_t count = 0;
    long previous = 0;
    do {
        long number = line_number(line.c_str());
        if (number == 0) continue;
        check(number, previous, count == 0);
        previous = number;
        ++count;
    } while (line.next());

    // Reading pass.
    line.rewind();
    if (header) line.next();
    items_.reserve(count);
    while (items_.size() < count) {
        if (!line.next()) {
            items_.clear();
            rep_.fatal_error(strings_.get_string(sid::kItemListShort));
        }
        long number = line_number(line.c_str());
        if (number == 0) continue;
        // The file may have changed since the counting pass; the binary
        // search needs the order.
        if (!items_.empty()) check(number, items_.back().number, false);
        else check(number, 0, true);
        ItemRecord rec;
        rec.number = static_cast<std::int16_t>(number);
        copy_name(line.c_str(), rec.name);
        items_.push_back(rec);
    }
}

void ItemList::free_item_list() { items_.clear(); }

int ItemList::find_index(std::int16_t number) const {
    auto it = std::lower_bound(items_.begin(), items_.end(), number,
                               [](const ItemRecord& r, std::int16_t n) { return r.number < n; });
    if (it == items_.end() || it->number != number) return -1;
    return static_cast<int>(it - items_.begin());
}

const char* ItemList::item_name(std::int16_t number) const {
    int i = find_index(number);
    return i < 0 ? "" : items_[static_cast<std::size_t>(i)].name;
}

void ItemList::add_item_name(std::int16_t number, std::string_view name) {
    std::string list_path = data_path(file_name_);
    std::optional<ReadOnlyFile> f;
    if (!file_name_.empty()) f.emplace(*sys_, list_path);
    if (!f || f->fd < 0) {
        rep_.warning(strings_.get_string(sid::kItemListCannotAppend));
        return;
    }

    // A line break in the name would break the file's one-item-per-line
    // form.
    name = name.substr(0, std::min(name.find_first_of("\r\n"), name.size()));
    std::string new_line = std::to_string(number);
    new_line += ',';
    new_line.append(name);
    new_line += '\n';

    // The new list is built in memory, written completely to the temporary
    // file and only then renamed over the list, so a failure leaves the old
    // list as it was.
    std::string out;
    {
        LineReader line(*sys_, f->fd);
        long last = LONG_MIN;  // the greatest number seen so far
        bool written = false;
        bool ends_line = true;
        bool first = true;
        while (line.next()) {
            // Lines count as items exactly as the loader counts them: every
            // line with a nonzero number except a first line without a
            // comma, which is the header.
            bool header = first && !has_comma(line.c_str());
            first = false;
            long n = header ? 0 : line_number(line.c_str());
            if (n != 0 && n > last) {
                if (!written && number > last && number < n) {
                    out += new_line;
                    written = true;
                }
                last = n;
            }
            out.append(line.bytes());
            ends_line = line.bytes().back() == '\n';
        }
        if (!written && number > last) {
            if (!ends_line) out += '\n';
            out += new_line;
        }
    }
    f.reset();  // the list is closed before its new version is written
    // The list is rewritten: what was kept of it no longer holds.
    if (cache_) cache_->clear();

    if (!write_file_via(data_path(kTempName), list_path, out.data(), out.size(), nullptr, *sys_)) {
        rep_.warning(strings_.get_string(sid::kItemTempCannotCreate));
        return;
    }
    std::string file = file_name_;
    load_item_list(file);
}

}  // namespace kv

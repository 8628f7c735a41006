#pragma once
// Where the importer's object-file loaders (template database, DST file)
// take their bytes from: an open file or a block of memory. Every read is
// bounded: a read past the end fails instead of returning short data, and
// `remaining` lets a loader refuse an object larger than what is left
// before it allocates room for it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>

namespace kv {

// Closes a file held in a std::unique_ptr.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

class ObjectSource {
public:
    virtual ~ObjectSource() = default;
    // Reads exactly n bytes; false when fewer are left.
    virtual bool read(void* out, std::size_t n) = 0;
    // Reads one byte; false at the end.
    virtual bool read_byte(std::uint8_t& b) = 0;
    // Bytes left to read (as far as known): an object larger than this
    // cannot be read whole.
    virtual std::size_t remaining() const = 0;
};

class FileObjectSource final : public ObjectSource {
public:
    explicit FileObjectSource(std::FILE* file) : f_(file) {
        if (std::fseek(f_, 0, SEEK_END) == 0) {
            const long end = std::ftell(f_);
            if (end >= 0) size_ = static_cast<std::size_t>(end);
        }
        std::rewind(f_);
    }
    bool read(void* out, std::size_t n) override { return n == 0 || std::fread(out, 1, n, f_) == n; }
    bool read_byte(std::uint8_t& b) override {
        const int c = std::fgetc(f_);
        if (c == EOF) return false;
        b = static_cast<std::uint8_t>(c);
        return true;
    }
    std::size_t remaining() const override {
        const long at = std::ftell(f_);
        if (size_ == SIZE_MAX || at < 0 || static_cast<std::size_t>(at) > size_) return SIZE_MAX;
        return size_ - static_cast<std::size_t>(at);
    }

private:
    std::FILE* f_;
    std::size_t size_ = SIZE_MAX;
};

class MemoryObjectSource final : public ObjectSource {
public:
    explicit MemoryObjectSource(std::span<const std::uint8_t> b) : bytes_(b) {}
    bool read(void* out, std::size_t n) override {
        if (n > bytes_.size() - pos_) return false;
        if (n) std::memcpy(out, bytes_.data() + pos_, n);
        pos_ += n;
        return true;
    }
    bool read_byte(std::uint8_t& b) override {
        if (pos_ >= bytes_.size()) return false;
        b = bytes_[pos_++];
        return true;
    }
    std::size_t remaining() const override { return bytes_.size() - pos_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

}  // namespace kv

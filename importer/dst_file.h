#pragma once
// The learned symbols of one master database (its ".dst" file): every name
// the user identified during an import, with a kind byte and a 32-bit
// value, kept in a critical-character tree like the template dictionary.
//
// Name pool: entries {kind byte, name, 0}, referred to by the offset of the
// kind byte (valid only right after a 0 byte); a new pool is one 0 byte.
// Nodes (22 bytes): {test_index, test_char, child[2] (16-bit), entry[2]
// (32-bit pool offsets), value[2] (32-bit)}; 256 roots, one per first byte,
// then the numbered nodes from 0 (node 0 is never used: it means none);
// child n is numbered node n.
//
// The file, little-endian: objects {type, 4-byte size, data}: type 1 the
// pool, type 2 the roots and numbered nodes, 0 the end.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/reporter.h"
#include "foundation/sys.h"

namespace kv {

class ObjectSource;

// Kinds of learned symbols.
enum class SymbolKind : std::uint8_t {
    Terrain = 0,  // also the sex words
    DeityOffset = 1,
    Familiar = 2,
    Race = 3,
    Status = 4,
    Training = 5,
};

struct LearnedSymbol {
    std::int32_t value = 0;
    std::uint8_t kind = 0;
};

class DstFile {
public:
    static constexpr std::size_t kNodeBytes = 22;
    static constexpr int kRootCount = 256;
    static constexpr std::size_t kPoolStep = 1000;
    static constexpr std::size_t kNodeBlock = 50;
    // Largest object the loader accepts.
    static constexpr std::uint32_t kMaxObjectBytes = 64u << 20;
    // Longest name the tree can tell apart (test positions are one byte).
    static constexpr std::size_t kMaxName = 254;

    static constexpr std::string_view kMsgOutOfMemory = "DST loader - out of memory";
    static constexpr std::string_view kMsgUnknownType = "Unknown object type in dst file.";
    static constexpr std::string_view kMsgNotEnough = "Not enough objects in dst file.";
    static constexpr std::string_view kMsgStringNotFound = "(DST) String should have been found!";

    // `growth_failure` is the fatal message when the pool cannot grow
    // (string 564). Starts as a new dictionary. The file is read and
    // written through sys.
    DstFile(Reporter& rep, std::string growth_failure, Sys& sys = posix_sys());

    // Loads the file, or starts a new dictionary when it cannot be opened.
    // A cut-short object ends the file there. Damage is fatal.
    void load_dst(const std::string& path);
    void load_dst_from_bytes(std::span<const std::uint8_t> bytes);
    // The file image: pool, nodes, end byte. The caller writes it (with the
    // other files of the database's save).
    std::vector<std::uint8_t> save_dst() const;
    // Writes the file image to `path` through a temporary; false (and
    // nothing written) when it cannot be created.
    bool save_dst_file(const std::string& path) const;
    // Empties everything (no entries at all, not even the initial two);
    // the next learn or load starts afresh.
    void free_dst();
    // A new dictionary: "Male" 0 and "Female" 1, both of kind 0.
    void new_dictionary();

    std::optional<LearnedSymbol> dst_lookup(std::string_view name) const;
    // Adds the name unless it is present (a learned value is never
    // replaced); true when it was added. Empty names and names longer than
    // kMaxName are not added.
    bool dst_learn(std::string_view name, std::int32_t value, std::uint8_t kind);

    std::size_t pool_size() const { return pool_.size(); }
    // Numbered nodes, node 0 included.
    std::size_t node_count() const { return nodes_.size() - kRootCount; }

private:
    struct Node {
        std::uint8_t test_index = 0;
        std::uint8_t test_char = 0;
        std::uint16_t child[2] = {0, 0};
        std::uint32_t entry[2] = {0, 0};
        std::int32_t value[2] = {0, 0};
    };
    // Where a walk ended: the node and the side taken, and the side's child
    // when the walk stopped before it (the name is shorter than the
    // child's test position).
    struct WalkEnd {
        std::size_t node;
        int side;
        bool before_child;
    };

    void load_from(ObjectSource& src);
    bool valid_entry(std::uint32_t off) const;
    std::string_view entry_name(std::uint32_t off) const;
    WalkEnd walk(std::string_view name) const;
    std::size_t node_index(std::uint16_t child) const;
    std::uint16_t new_node(const Node& n);
    std::uint32_t append_entry(std::string_view name, std::uint8_t kind);

    Reporter& rep_;
    Sys* sys_;
    std::string growth_failure_;
    std::vector<std::uint8_t> pool_;
    std::vector<Node> nodes_;  // roots, then numbered nodes
};

}  // namespace kv

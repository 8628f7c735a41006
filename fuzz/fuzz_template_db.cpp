// Fuzz target: the template database loader and its queries over any
// bytes. Damage must end in the loader's fatal message, never in a crash,
// a hang or a read outside the loaded objects.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "foundation/reporter.h"
#include "fuzz/fuzz_support.h"
#include "importer/template_db.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kv::fuzz::QuietReporter rep;
    kv::TemplateDb db(rep);
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        db.load_templates_from_bytes(bytes);
    } catch (const kv::ProgramExit&) {
        return 0;
    }
    // Look up words cut from the input, every pool string, and walk the
    // machine from every state with every kind of tag.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        for (std::size_t i = 0; i + 1 < size && i < 4096; i += 7) {
            const std::string_view w = text.substr(i, 1 + data[i] % 12);
            const std::uint32_t id = db.dictionary_lookup(w);
            KV_FUZZ_CHECK(!id || db.dictionary_text(id) == w);
        }
    } catch (const kv::ProgramExit&) {
    }
    for (std::uint32_t id = 0; id < db.pool_size() + 2 && id < 70000; ++id) {
        if (db.valid_string_id(id)) (void)db.dictionary_text(id).size();
    }
    const std::int32_t tags[] = {kv::TAG_WORD, kv::TAG_INTEGER, kv::TAG_DECIMAL, 1, 2, 3, 5, 0x7FFFFFFF};
    // States may share long chains of transitions, so only some are tried.
    for (std::size_t s = 0; s < db.state_count() + 2 && s < 64; ++s) {
        const auto st = static_cast<std::uint16_t>(s);
        (void)db.phrase_of_state(st);
        for (std::int32_t t : tags) {
            const std::uint16_t next = db.transition(st, t);
            KV_FUZZ_CHECK(next < db.state_count() || next == 0);
        }
    }
    db.free_templates();
    return 0;
}

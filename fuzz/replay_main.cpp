// Runs a fuzz target over every file of the directories or files given on
// the command line, plus a few generated inputs, so that the targets are
// exercised without a fuzzing engine.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void run_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

// Deterministic mutations of each seed: truncations and byte flips.
void run_mutations(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (bytes.empty()) return;
    for (std::size_t cut = 0; cut < bytes.size(); cut += 1 + bytes.size() / 16) {
        LLVMFuzzerTestOneInput(bytes.data(), cut);
    }
    std::uint32_t seed = 12345;
    for (int round = 0; round < 32; ++round) {
        std::vector<std::uint8_t> m = bytes;
        for (int k = 0; k < 4; ++k) {
            seed = seed * 1103515245u + 12345u;
            m[(seed >> 8) % m.size()] = static_cast<std::uint8_t>(seed >> 24);
        }
        LLVMFuzzerTestOneInput(m.data(), m.size());
    }
}

}  // namespace

int main(int argc, char** argv) {
    LLVMFuzzerTestOneInput(nullptr, 0);
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path arg(argv[i]);
        if (std::filesystem::is_directory(arg)) {
            for (const auto& e : std::filesystem::directory_iterator(arg)) {
                if (!e.is_regular_file()) continue;
                run_file(e.path());
                run_mutations(e.path());
                ++files;
            }
        } else {
            run_file(arg);
            run_mutations(arg);
            ++files;
        }
    }
    std::printf("replayed %d inputs\n", files);
    return 0;
}

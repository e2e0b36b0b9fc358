/*
 * Enciphers and deciphers byte buffers in 8-byte TEA blocks. The default key comes from
 * StoreCipherKey. TeaBuffer copies the input into a zero-padded buffer. EncryptAll or DecryptAll
 * then passes every block that overlaps the length through the block function, writing into a
 * separate output buffer. Words are read and written little-endian, so results do not depend on
 * the host byte order.
 */
#include "store/api/tea_buffer.h"

#include <cstring>

#include "store/api/cipher_key.h"

namespace stowkeeper {
namespace {

constexpr std::uint32_t kDelta = 0x9E3779B9u;
constexpr int kCycles = 32;
constexpr int kBlockBytes = 8;

// For example, the bytes 01 02 03 04 read as 0x04030201.
std::uint32_t ReadWord(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void WriteWord(std::uint32_t value, unsigned char* p) {
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
    p[2] = static_cast<unsigned char>(value >> 16);
    p[3] = static_cast<unsigned char>(value >> 24);
}

}  // namespace

// Runs 32 cycles of TEA, adding kDelta to sum once per cycle and mixing the 128-bit key into each
// half in turn.
void TeaEncipherBlock(const std::uint32_t in[2], std::uint32_t out[2], const std::uint32_t key[4]) {
    std::uint32_t y = in[0], z = in[1], sum = 0;
    for (int i = 0; i < kCycles; ++i) {
        sum += kDelta;
        y += ((z << 4) + key[0]) ^ (z + sum) ^ ((z >> 5) + key[1]);
        z += ((y << 4) + key[2]) ^ (y + sum) ^ ((y >> 5) + key[3]);
    }
    out[0] = y;
    out[1] = z;
}

void TeaDecipherBlock(const std::uint32_t in[2], std::uint32_t out[2], const std::uint32_t key[4]) {
    // Undoes the encipher steps in reverse order: z before y, and sum decreasing from its final
    // value.
    std::uint32_t y = in[0], z = in[1], sum = kDelta * kCycles;  // 0xC6EF3720
    for (int i = 0; i < kCycles; ++i) {
        z -= ((y << 4) + key[2]) ^ (y + sum) ^ ((y >> 5) + key[3]);
        y -= ((z << 4) + key[0]) ^ (z + sum) ^ ((z >> 5) + key[1]);
        sum -= kDelta;
    }
    out[0] = y;
    out[1] = z;
}

TeaBuffer::TeaBuffer(const void* bytes, int n) : TeaBuffer(bytes, n, StoreCipherKey()) {}

// Capacity is rounded up to a whole number of blocks with at least one byte spare. For example,
// n=10 gives 16, n=16 gives 24 and n=0 gives 8. Both buffers are zero-filled, which pads the last
// block.
TeaBuffer::TeaBuffer(const void* bytes, int n, const TeaKey& key)
    : length_(n < 0 ? 0 : n),
      capacity_(length_ - length_ % kBlockBytes + kBlockBytes),
      key_(key),
      input_(new unsigned char[capacity_]()),
      output_(new unsigned char[capacity_]()) {
    // A length of zero or less copies nothing.
    if (length_ > 0)
        std::memcpy(input_.get(), bytes, length_);
}

TeaBuffer::~TeaBuffer() = default;

template <class BlockFunction>
void TeaBuffer::Pass(BlockFunction block) {
    // A partial last block is processed whole, including its zero padding. For example, length 10
    // handles the blocks at offsets 0 and 8, ending within the capacity of 16.
    for (int offset = 0; offset < length_; offset += kBlockBytes) {
        const std::uint32_t in[2] = {ReadWord(input_.get() + offset), ReadWord(input_.get() + offset + 4)};
        std::uint32_t out[2];
        block(in, out, key_.words);
        WriteWord(out[0], output_.get() + offset);
        WriteWord(out[1], output_.get() + offset + 4);
    }
}

void TeaBuffer::EncryptAll() { Pass(TeaEncipherBlock); }

void TeaBuffer::DecryptAll() { Pass(TeaDecipherBlock); }

}  // namespace stowkeeper

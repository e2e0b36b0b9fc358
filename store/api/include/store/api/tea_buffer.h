#pragma once
// TEA block cipher and the byte buffer that enciphers stored credentials.

#include <cstdint>
#include <memory>

namespace stowkeeper {

// A 128-bit TEA key as four 32-bit words.
struct TeaKey {
    std::uint32_t words[4];
};

// One 64-bit block: in[0], in[1] -> out[0], out[1]; 32 cycles, delta 0x9E3779B9.
void TeaEncipherBlock(const std::uint32_t in[2], std::uint32_t out[2], const std::uint32_t key[4]);
void TeaDecipherBlock(const std::uint32_t in[2], std::uint32_t out[2], const std::uint32_t key[4]);

// n bytes copied into a zero-filled input array of n - (n mod 8) + 8 bytes; the output array
// has the same size and stays zero until a pass fills it. A pass processes ceil(n / 8) blocks,
// each read and written as two little-endian words; the bytes after the last processed block
// stay zero. A caller that stores the result stores GetLength() bytes of GetData().
class TeaBuffer {
public:
    // Enciphers and deciphers with the store's cipher key (StoreCipherKey()).
    TeaBuffer(const void* bytes, int n);
    TeaBuffer(const void* bytes, int n, const TeaKey& key);
    TeaBuffer(const TeaBuffer&) = delete;
    TeaBuffer& operator=(const TeaBuffer&) = delete;
    ~TeaBuffer();

    void EncryptAll();
    void DecryptAll();

    const unsigned char* GetData() const { return output_.get(); }
    int GetLength() const { return length_; }
    // Size of each array: the length rounded down to whole blocks plus one block.
    int GetCapacity() const { return capacity_; }

private:
    template <class BlockFunction>
    void Pass(BlockFunction block);

    int length_;
    int capacity_;
    TeaKey key_;
    std::unique_ptr<unsigned char[]> input_;
    std::unique_ptr<unsigned char[]> output_;
};

}  // namespace stowkeeper

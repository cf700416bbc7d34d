#pragma once
#include <QtGlobal>

#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

// Holds the texts of a query result back to back in blocks that never move, so filling it
// copies each text once and the result keeps no slack beyond the last block.
class TextArena {
public:
    static constexpr quint32 blockBits = 20;
    static constexpr quint32 blockSize = 1u << blockBits;

    // Stores the bytes and returns where they start.
    quint64 append(const char *data, quint32 size)
    {
        if (size == 0)
            return 0;
        if (used_ + size > (quint64(blocks_.size()) << blockBits))
            startBlock(size);
        const quint64 at = used_;
        std::memcpy(blocks_[size_t(at >> blockBits)] + (at & (blockSize - 1)), data, size);
        used_ += size;
        return at;
    }
    std::string_view view(quint64 offset, quint32 size) const
    {
        if (size == 0) // an empty text may stand where no block is
            return {};
        return {blocks_[size_t(offset >> blockBits)] + (offset & (blockSize - 1)), size};
    }
    void clear();

private:
    void startBlock(quint32 size);

    std::vector<std::unique_ptr<char[]>> storage_;
    std::vector<char *> blocks_; // one entry per block of address space
    quint64 used_ = 0;           // next free offset
};

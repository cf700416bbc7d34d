#include "store/TextArena.h"

#include <cstring>

quint64 TextArena::append(const char *data, quint32 size)
{
    if (size == 0)
        return 0;
    const quint64 end = quint64(blocks_.size()) << blockBits;
    if (used_ + size > end) {
        // A new block; a text larger than a block gets a run of consecutive blocks.
        const quint64 count = (quint64(size) + blockSize - 1) / blockSize;
        const quint64 blocksNeeded = count == 0 ? 1 : count;
        storage_.emplace_back(new char[blocksNeeded * blockSize]);
        for (quint64 i = 0; i < blocksNeeded; ++i)
            blocks_.push_back(storage_.back().get() + i * blockSize);
        used_ = end;
    }
    const quint64 at = used_;
    if (size)
        std::memcpy(blocks_[size_t(at >> blockBits)] + (at & (blockSize - 1)), data, size);
    used_ += size;
    return at;
}

void TextArena::clear()
{
    storage_.clear();
    blocks_.clear();
    used_ = 0;
}

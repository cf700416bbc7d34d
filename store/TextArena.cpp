#include "store/TextArena.h"

#include <algorithm>

// A new block; a text larger than a block gets a run of consecutive blocks.
void TextArena::startBlock(quint32 size)
{
    const quint64 end = quint64(blocks_.size()) << blockBits;
    const quint64 blocksNeeded = std::max<quint64>(1, (quint64(size) + blockSize - 1) / blockSize);
    storage_.emplace_back(new char[blocksNeeded * blockSize]);
    for (quint64 i = 0; i < blocksNeeded; ++i)
        blocks_.push_back(storage_.back().get() + i * blockSize);
    used_ = end;
}

void TextArena::clear()
{
    storage_.clear();
    blocks_.clear();
    used_ = 0;
}

#pragma once
#include <QtGlobal>

#include <future>

// Runs work(from, to) over the positions [0, count): in two halves side by side, on two
// threads, when there are at least `enough` of them, else at once. The work on each position
// must touch nothing the other half touches.
template <typename Work>
void inTwoHalves(qsizetype count, qsizetype enough, Work &&work)
{
    if (count < enough) {
        work(qsizetype(0), count);
        return;
    }
    const qsizetype half = count / 2;
    auto later = std::async(std::launch::async, [&work, half, count] { work(half, count); });
    work(qsizetype(0), half);
    later.get();
}

// Runs both: at the same time, on two threads, when `together`; else one after the other
// (a thread costs more than a little work).
template <typename First, typename Second>
void bothAtOnce(First &&first, Second &&second, bool together = true)
{
    if (!together) {
        first();
        second();
        return;
    }
    auto later = std::async(std::launch::async, std::forward<Second>(second));
    first();
    later.get();
}

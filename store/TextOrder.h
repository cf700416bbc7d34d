#pragma once
#include <QStringView>
#include <string_view>

// The one comparison of texts used wherever contacts are ordered (the engine's "order by"
// and the grid's in-place sort): Chinese characters in pinyin order, Latin letters
// regardless of case, as a Chinese user expects. Equal-looking texts are then ordered by
// their bytes, so the order is total and repeatable.
namespace TextOrder {

int compare(std::string_view utf8a, std::string_view utf8b);
int compare(QStringView a, QStringView b);

} // namespace TextOrder

#pragma once
// A writer of the compound-file container ("structured storage", version 3,
// 512-byte sectors) that holds exactly one stream below the root. It is
// what an Excel 5 workbook is wrapped in: the workbook's records form the
// stream "Book".
//
// The stream is stored in ordinary sectors. A stream shorter than the
// container's mini-stream cut-off (4096 bytes) would have to live in the
// mini stream, so a shorter one is padded with zero bytes up to the cut-off;
// a reader of the workbook stops at its end-of-file record and never sees
// the padding. Large streams get as many FAT and DIFAT sectors as they need.
//
// Pure function of its input; no I/O, nothing throws.

#include <optional>
#include <string>
#include <string_view>

namespace till::xls {

// The whole container holding `data` as the stream `streamName` (ASCII, at
// most 31 characters). nullopt when the name is not of that form or the
// stream is 2 GiB or longer.
std::optional<std::string> compoundFile(std::string_view streamName, std::string_view data);

}  // namespace till::xls

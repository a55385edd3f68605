#pragma once
// File attribute bits and reparse tags, apart from the calls that use them, so that the record
// decoders reach them without the rest of the file interface.
#include <cstdint>

namespace fdsa::platform {

// Windows file attribute bits and reparse tags. Entries carry them on every platform, so that the
// walker decides the same way everywhere; the posix layer maps its file types onto them.
inline constexpr uint32_t attrDirectory = 0x10;
inline constexpr uint32_t attrDevice = 0x40;  // posix: a fifo, socket or device file
inline constexpr uint32_t attrSparse = 0x200;
inline constexpr uint32_t attrReparse = 0x400;
inline constexpr uint32_t attrOffline = 0x1000;
inline constexpr uint32_t attrRecallOnOpen = 0x40000;
inline constexpr uint32_t attrRecallOnDataAccess = 0x400000;
inline constexpr uint32_t tagNameSurrogate = 0x20000000;
inline constexpr uint32_t tagMountPoint = 0xA0000003;
inline constexpr uint32_t tagSymlink = 0xA000000C;
inline constexpr uint32_t tagWOF = 0x80000017;

}  // namespace fdsa::platform

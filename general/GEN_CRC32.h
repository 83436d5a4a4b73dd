/*
** The engine's CRC-32: the reflected CRC-32 of IEEE 802.3 (polynomial 0xEDB88320, the same checksum as
** zlib's crc32), with which the polyline checksum and other modules detect changed data.
** A running state is kept un-complemented so that more data can follow; the finished checksum is its
** complement. Lengths are 32-bit byte counts.
*/
#pragma once
#include <cstdint>

// Feeds length bytes of data into *state (start it at 0xFFFFFFFF) and returns the checksum so far, the
// complement of the new state. Nothing is fed for a length of 0 or less, or null data; a null state
// gives 0.
uint32_t UpdateCRC32(uint32_t *state, const void *data, int32_t length);
// The checksum of one buffer; 0 for a length of 0 (or less) or null data.
uint32_t CalcCRC32(const uint8_t *data, int32_t length);

// The ADF transform: an ADF file is an MP3 file with every byte XOR 0x22.
// The transform is its own inverse. No Qt here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "stream.h"

constexpr uint8_t kAdfKey = 0x22;
// Bytes moved per read and write of a conversion.
constexpr int64_t kAdfChunk = int64_t(1) << 20;

// XORs N bytes in place with kAdfKey.
void XorAdfBytes(uint8_t* Data, size_t N);

// Reads exactly Count bytes from In, XORs them and writes them to Out, in
// chunks of kAdfChunk. A short read raises EReadError, a short write
// EWriteError; the names go into the messages. Returns Count.
int64_t XorCopy(TStream& In, TStream& Out, int64_t Count, const std::string& InName,
                const std::string& OutName);

// Converts the file Input into the file Output. Returns the number of bytes
// converted; 0, with nothing done, when Input does not exist.
// The input is opened for reading only. An output that is the input itself
// (same device and inode, through any link) is refused before anything is
// written. The output is saved whole, as SaveFileWhole saves (no partial
// file, an existing output as it was on failure, a link refused). Raises the
// stream layer's exceptions on failure.
int64_t ConvertAdfFile(const std::string& Input, const std::string& Output);

// The extension of a file name, from the last "." after the last "/" on
// (empty when none).
std::string ExtractFileExt(const std::string& FileName);
// FileName with its extension replaced by Ext (added when it has none).
std::string ChangeFileExt(const std::string& FileName, const std::string& Ext);

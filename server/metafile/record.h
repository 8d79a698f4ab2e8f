// The reader of one metafile record: bounded like the decoders' reader, but a
// record shorter than its fields say raises BadRecord, which the player
// catches to pass over that one record.
#pragma once

#include <exception>

#include "codecs/byte_reader.h"

namespace qv::metafile {

class BadRecord : public std::exception {
public:
    const char* what() const noexcept override { return "Metafile record is not valid"; }
};

struct RaiseBadRecord {
    [[noreturn]] void raise() const { throw BadRecord(); }
};

using RecordReader = BoundedReader<RaiseBadRecord>;

}  // namespace qv::metafile

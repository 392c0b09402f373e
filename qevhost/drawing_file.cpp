// The drawing file (JSON "qev-drawing", version 1): read into and written from qev::Drawing.
//
// Both directions stream. A valid file is read by the quick reader (drawing_fast_reader.cpp);
// one it refuses is read again by the strict reader (drawing_file_strict.cpp), the one that gives
// every message. The writer (drawing_file_writer.cpp) prints the outer levels directly and only
// lays out each record as a small fragment.
#include "qevhost/drawing_file.h"

#include "platform/system/atomic_file.h"
#include "qevhost/drawing_fast_reader.h"
#include "qevhost/drawing_file_readers.h"
#include "qevhost/json_io.h"

#include <fstream>
#include <vector>

namespace qevhost {

bool ParseDrawing(const std::string& text, const std::string& fileName, qev::Drawing& drawing,
                  std::string& error) {
    // A refused file is rare; reading it again strictly costs time only on the way to its message.
    if (FastParseDrawing(text, drawing)) return true;
    return ParseDrawingStrictly(text, fileName, drawing, error);
}

bool ReadDrawingFile(const std::string& path, qev::Drawing& drawing, std::string& error) {
    if (!CheckReadableFile(path, error)) return false;
    {
        std::ifstream in(Utf8Path(path), std::ios::binary);
        if (in && FastReadDrawing(in, drawing)) return true;
    }
    std::vector<char> buffer(1 << 20);
    std::ifstream in;
    in.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    in.open(Utf8Path(path), std::ios::binary);
    if (!in) {
        error = path + ": cannot be opened for reading";
        return false;
    }
    return ReadDrawingStrictly(in, path, drawing, error);
}

bool WriteDrawingFile(const std::string& path, const qev::Drawing& drawing, std::string& error) {
    return WriteDrawingFile(path, DrawingParts{drawing, drawing.segments.size(), {}}, error);
}

bool WriteDrawingFile(const std::string& path, const DrawingParts& drawing, std::string& error) {
    return platform::WriteFileAtomically(
        path,
        [&](std::ostream& out, std::string& writeError) {
            if (WriteDrawing(drawing, out, writeError)) return true;
            writeError = path + ": " + writeError;
            return false;
        },
        error);
}

}  // namespace qevhost

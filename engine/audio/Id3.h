#pragma once
// The ID3 tags of an MP3 file, as the Sound object's `id3` property shows them.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace audio {

// Text frames of an ID3v2 tag (2.2, 2.3 or 2.4) at the front of the file
// and the fields of an ID3v1 tag at its end, all as UTF-8. Keys are the
// four-letter frame ids ("TIT2", "TPE1", "COMM", ...; 2.2's three-letter ids
// are mapped to them) and the Sound object's own names, filled from
// either tag version: songname, artist, album, year, comment, genre, track.
// ID3v2 wins where both say something. Read from untrusted bytes: every
// size is checked against what is there.
//
// The fields keep the order the `id3` object gets its properties in: frame
// by frame as the tag has them, a frame's own name just before its id, then
// what the old tag adds. A repeated frame keeps its first place and takes
// the later text; every COMM frame's text is kept (the id3 object's COMM is
// the list of them, `comment` the last).
struct Id3Tags {
    struct Field {
        std::string key;
        std::vector<std::string> values; // one, except for COMM
    };
    std::vector<Field> fields;

    bool empty() const { return fields.empty(); }
    // The (last) text of a field.
    const std::string* find(const std::string& key) const
    {
        for (const Field& f : fields)
            if (f.key == key)
                return &f.values.back();
        return nullptr;
    }
    // Sets key's text (adds it to the list with `append`).
    void set(const std::string& key, std::string value, bool append = false);
};

Id3Tags readId3(std::span<const uint8_t> file);

} // namespace audio

/*
 * Reads a TrueType font held in memory, answers with glyph numbers, advances and outlines, and
 * builds a smaller font file from the glyphs used. Parse checks the table directory and the sizes
 * of the tables it needs before it hands out a font, and the later methods rely on those checks.
 * FindCharacterMap settles on one character map for GlyphOf. GlyphData cuts out one glyph's
 * record, which Contours turns into points and Subset copies; both follow composite glyphs to
 * their components.
 */
#include "pdf/TrueType.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace korvel::pdf {

namespace {

// A read past the end gives 0. U16, S16 and U32 are built on this, so a truncated table reads as
// if zeros followed it.
uint32_t U8(std::string_view b, size_t at) {
    return at < b.size() ? static_cast<unsigned char>(b[at]) : 0;
}
uint32_t U16(std::string_view b, size_t at) {
    return U8(b, at) << 8 | U8(b, at + 1);
}
int S16(std::string_view b, size_t at) {
    // The low sixteen bits get their sign here: 0xFFFE becomes -2.
    return int16_t(uint16_t(U16(b, at)));
}
uint32_t U32(std::string_view b, size_t at) {
    return U16(b, at) << 16 | U16(b, at + 2);
}

void Put16(std::string& out, uint32_t v) {
    out += char(v >> 8 & 0xFF);
    out += char(v & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
    Put16(out, v >> 16);
    Put16(out, v & 0xFFFF);
}
// Overwrites four bytes in place, high byte first. The string must already reach at + 3, since
// indexing does not extend it.
void Set32(std::string& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = char(v >> (24 - 8 * i) & 0xFF);
}

// Adds big-endian 32-bit words and wraps on overflow, as the format's check sums do. The bytes 00
// 00 00 01 80 give 1 + 0x80000000 = 0x80000001.
uint32_t CheckSum(std::string_view b) {
    uint32_t sum = 0;
    for (size_t at = 0; at < b.size(); at += 4) sum += U32(b, at); // short tail reads as zeros
    return sum;
}

constexpr size_t kMaxFontBytes = 32u << 20;

// The tables a PDF viewer needs of an embedded TrueType font, besides the outlines.
constexpr std::string_view kKeptTables[] = {"OS/2", "cvt ", "fpgm", "hhea", "hmtx", "maxp", "prep"};

} // namespace

std::optional<TrueTypeFont> TrueTypeFont::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 on failure, so this refuses an unreadable size as well as an empty file, and
    // does so before the buffer is allocated.
    if (size <= 0 || size_t(size) > kMaxFontBytes) return std::nullopt;
    in.seekg(0);
    std::string bytes(size_t(size), '\0');
    if (!in.read(bytes.data(), size)) return std::nullopt;
    return Parse(std::move(bytes));
}

std::optional<TrueTypeFont> TrueTypeFont::Parse(std::string bytes) {
    TrueTypeFont font;
    font.bytes_ = std::move(bytes);
    const std::string_view b = font.bytes_;
    const uint32_t version = U32(b, 0);
    // Fonts with CFF outlines ('OTTO') and collections ('ttcf') stop here; the outline code below
    // reads only glyf data.
    if (version != 0x00010000 && version != 0x74727565) return std::nullopt; // 1.0 or 'true'
    const uint32_t count = U16(b, 4);
    // The header takes 12 bytes and each directory entry 16, so 10 tables need 172 bytes.
    if (12 + 16 * size_t(count) > b.size()) return std::nullopt;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = 12 + 16 * size_t(i);
        Table table{U32(b, at + 8), U32(b, at + 12), true};
        // The sum is taken in size_t, so on a 64-bit build a huge offset cannot wrap and pass.
        // Bytes slices without a check of its own and relies on this one.
        if (size_t(table.offset) + table.length > b.size()) return std::nullopt;
        font.tables_.emplace_back(std::string(b.substr(at, 4)), table);
    }
    // Only the metrics can refuse a font. One without a usable name or character map still loads.
    if (!font.ReadMetrics()) return std::nullopt;
    font.ReadName();
    font.FindCharacterMap();
    return font;
}

TrueTypeFont::Table TrueTypeFont::Find(std::string_view tag) const {
    for (const auto& [name, table] : tables_)
        if (name == tag) return table;
    return {};
}

std::string_view TrueTypeFont::Bytes(const Table& table) const {
    return std::string_view(bytes_).substr(table.offset, table.length);
}

bool TrueTypeFont::ReadMetrics() {
    const std::string_view head = Bytes(Find("head")), hhea = Bytes(Find("hhea")),
                           maxp = Bytes(Find("maxp"));
    // These sizes cover the last field read from each table. Subset also writes into head up to
    // byte 51 without a check and depends on the minimum of 54.
    if (head.size() < 54 || hhea.size() < 36 || maxp.size() < 6) return false;
    if (!Find("glyf").found || !Find("loca").found || !Find("hmtx").found) return false;
    unitsPerEm_ = int(U16(head, 18));
    for (int i = 0; i < 4; ++i) box_[i] = S16(head, 36 + 2 * size_t(i));
    longOffsets_ = S16(head, 50) == 1;
    ascender_ = S16(hhea, 4);
    descender_ = S16(hhea, 6);
    metricCount_ = uint16_t(U16(hhea, 34));
    glyphCount_ = uint16_t(U16(maxp, 4));
    // loca has one entry more than there are glyphs, because a glyph ends where the next begins:
    // 100 glyphs with short offsets need 202 bytes.
    const size_t locaNeeded = (size_t(glyphCount_) + 1) * (longOffsets_ ? 4 : 2);
    // The lower limits matter later: a zero em would be a divisor in the size computations, and a
    // zero metric count would make Advance's last index wrap.
    return unitsPerEm_ >= 16 && metricCount_ >= 1 && glyphCount_ >= 1 &&
           Find("loca").length >= locaNeeded && Find("hmtx").length >= 4u * metricCount_;
}

// Takes the first PostScript name (id 6) that still has a character after filtering, and cuts it
// to 60. Only ASCII letters, digits and hyphens are kept, so "Arial,Bold" becomes "ArialBold" and
// needs no escaping as a PDF name.
void TrueTypeFont::ReadName() {
    const std::string_view names = Bytes(Find("name"));
    const uint32_t count = U16(names, 2), strings = U16(names, 4);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = 6 + 12 * size_t(i);
        const uint32_t platform = U16(names, at), id = U16(names, at + 6);
        if (id != 6 || (platform != 1 && platform != 3)) continue;
        const size_t from = size_t(strings) + U16(names, at + 10);
        // substr throws when it starts beyond the end, so such a record is skipped; a length that
        // is too long is merely cut.
        if (from >= names.size()) continue;
        const std::string_view text = names.substr(from, U16(names, at + 8));
        std::string name;
        // UTF-16 for Windows names: every second byte is the character.
        for (size_t k = platform == 3 ? 1 : 0; k < text.size(); k += platform == 3 ? 2 : 1) {
            const char c = text[k];
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '-')
                name += c;
        }
        if (!name.empty()) {
            name_ = name.substr(0, 60);
            return;
        }
    }
}

void TrueTypeFont::FindCharacterMap() {
    const std::string_view cmap = Bytes(Find("cmap"));
    // Full Unicode first, then the basic plane, then a symbol font's map.
    int best = 0;
    const uint32_t count = U16(cmap, 2);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = 4 + 8 * size_t(i);
        const uint32_t platform = U16(cmap, at), encoding = U16(cmap, at + 2);
        const uint32_t offset = U32(cmap, at + 4);
        if (offset >= cmap.size()) continue;
        const std::string_view table = cmap.substr(offset);
        const int format = int(U16(table, 0));
        int rank = 0;
        if (format == 12 && (platform == 0 || (platform == 3 && encoding == 10)))
            rank = 3;
        else if (format == 4 && (platform == 0 || (platform == 3 && encoding == 1)))
            rank = 2;
        else if (format == 4 && platform == 3 && encoding == 0)
            rank = 1;
        // Only a strictly better rank replaces the choice, so among equals the first listed stays.
        if (rank <= best) continue;
        // Format 12 keeps a 32-bit length at byte 4, format 4 a 16-bit one at byte 2.
        const size_t length = format == 12 ? U32(table, 4) : U16(table, 2);
        best = rank;
        cmap_ = table.substr(0, length);
        cmapFormat_ = format;
    }
}

// Gives 0, the missing glyph, for a character the chosen map does not cover.
uint16_t TrueTypeFont::GlyphOf(char32_t c) const {
    uint32_t glyph = 0;
    if (cmapFormat_ == 12) {
        const uint32_t groups = U32(cmap_, 12);
        // The size test ends the walk even when the group count claims more than the table holds.
        for (uint32_t i = 0, at = 16; i < groups && at + 12 <= cmap_.size(); ++i, at += 12) {
            const uint32_t first = U32(cmap_, at), last = U32(cmap_, at + 4);
            if (c >= first && c <= last) {
                // Glyph numbers run on within a group: if 0x41 to 0x5A starts at glyph 36, 0x43 is
                // glyph 38.
                glyph = U32(cmap_, at + 8) + (c - first);
                break;
            }
        }
    } else if (cmapFormat_ == 4 && c <= 0xFFFF) {
        const size_t segments = U16(cmap_, 6) / 2;
        // Four parallel arrays, with two padding bytes after the first. Three segments put the
        // ends at 14, starts at 22, deltas at 28 and ranges at 34.
        const size_t ends = 14, starts = 16 + 2 * segments, deltas = starts + 2 * segments,
                     ranges = deltas + 2 * segments;
        for (size_t s = 0; s < segments; ++s) {
            // Segments are sorted by end, so the first one ending at or after c is the only
            // candidate. If it starts after c, the character falls in a gap.
            if (U16(cmap_, ends + 2 * s) < c) continue;
            const uint32_t start = U16(cmap_, starts + 2 * s);
            if (start > c) break;
            const uint32_t delta = U16(cmap_, deltas + 2 * s), range = U16(cmap_, ranges + 2 * s);
            if (range == 0) {
                // The delta works modulo 65536: 0x41 + 0xFFE3 leaves 0x24, glyph 36.
                glyph = (c + delta) & 0xFFFF;
            } else {
                // The range value is a byte distance from its own place in the table, hence the
                // entry's position in the sum. A 0 found there means missing and must not get the
                // delta.
                glyph = U16(cmap_, ranges + 2 * s + range + 2 * (c - start));
                if (glyph != 0) glyph = (glyph + delta) & 0xFFFF;
            }
            break;
        }
    }
    // A number beyond the glyph count comes from a damaged map and counts as missing.
    return glyph < glyphCount_ ? uint16_t(glyph) : 0;
}

int TrueTypeFont::Advance(uint16_t glyph) const {
    const std::string_view hmtx = Bytes(Find("hmtx"));
    // Glyphs past the metric count share the last advance: with 3 metrics, glyph 7 uses the third.
    return int(U16(hmtx, 4 * size_t(std::min(glyph, uint16_t(metricCount_ - 1)))));
}

std::string_view TrueTypeFont::GlyphData(uint16_t glyph) const {
    if (glyph >= glyphCount_) return {};
    const std::string_view loca = Bytes(Find("loca")), glyf = Bytes(Find("glyf"));
    // Short offsets are stored halved, so an entry of 50 means byte 100.
    const size_t from =
        longOffsets_ ? U32(loca, 4 * size_t(glyph)) : 2 * U16(loca, 2 * size_t(glyph));
    const size_t to =
        longOffsets_ ? U32(loca, 4 * size_t(glyph) + 4) : 2 * U16(loca, 2 * size_t(glyph) + 2);
    // Equal offsets mark a glyph without an outline, such as a space. Reversed or overrunning ones
    // are treated alike.
    if (from >= to || to > glyf.size()) return {};
    return glyf.substr(from, to - from);
}

namespace {

// The points of a simple glyph, whose data starts with contours (> 0) contour ends: flags,
// then x and y as deltas, each short (a byte and a sign) or long or repeated.
std::vector<TrueTypeFont::Contour> SimpleContours(std::string_view data, int contours) {
    const size_t ends = 10, code = ends + 2 * size_t(contours);
    // The last contour end is the index of the last point, so one more is the number of points.
    const size_t points = size_t(U16(data, code - 2)) + 1;
    if (points > data.size()) return {}; // each point takes a flag byte at least
    std::vector<uint8_t> flags;
    flags.reserve(points);
    // Skips the glyph's instructions, whose byte count is stored just after the contour ends.
    size_t at = code + 2 + U16(data, code);
    while (flags.size() < points && at < data.size()) {
        const uint8_t flag = uint8_t(U8(data, at++));
        // The byte after a repeating flag counts the further copies: a 3 there makes four points
        // in all.
        size_t repeat = (flag & 0x08) ? U8(data, at++) + 1 : 1;
        while (repeat-- > 0 && flags.size() < points) flags.push_back(flag);
    }
    if (flags.size() < points) return {};
    std::vector<TrueTypeFont::Point> all(points);
    // All x deltas come before the y deltas, and at runs on from one axis to the next, so the
    // order of this loop is the order of the data.
    for (int axis = 0; axis < 2; ++axis) {
        const uint8_t shortBit = axis == 0 ? 0x02 : 0x04, sameBit = axis == 0 ? 0x10 : 0x20;
        int value = 0;
        for (size_t i = 0; i < points; ++i) {
            // The same bit has two meanings. For x, flag 0x12 with byte 5 adds 5 and 0x02
            // subtracts it; 0x10 alone reads nothing and keeps the value, and neither bit means a
            // signed two-byte delta.
            if (flags[i] & shortBit) {
                const int delta = int(U8(data, at++));
                value += (flags[i] & sameBit) ? delta : -delta;
            } else if (!(flags[i] & sameBit)) {
                value += S16(data, at);
                at += 2;
            }
            (axis == 0 ? all[i].x : all[i].y) = value;
            all[i].onCurve = flags[i] & 0x01;
        }
    }
    std::vector<TrueTypeFont::Contour> out;
    size_t from = 0;
    for (int c = 0; c < contours; ++c) {
        // Ends are inclusive: 3 and 7 give points 0 to 3 and 4 to 7. The limit on to and the
        // maximum below keep bad ends from reaching past the points or using one twice.
        const size_t to = std::min(size_t(U16(data, ends + 2 * size_t(c))) + 1, points);
        if (to > from) out.emplace_back(all.begin() + long(from), all.begin() + long(to));
        from = std::max(from, to);
    }
    return out;
}

// A signed fixed-point number with 14 fraction bits: 0x4000 is 1, 0x6000 is 1.5 and 0xC000 is -1.
double F2Dot14(std::string_view b, size_t at) {
    return S16(b, at) / 16384.0;
}

} // namespace

// m is the placement of the glyph: x' = m0 x + m2 y + m4, y' = m1 x + m3 y + m5.
void TrueTypeFont::AddContours(uint16_t glyph, const double (&m)[6], int depth,
                               std::vector<Contour>& out) const {
    const std::string_view data = GlyphData(glyph);
    if (data.size() < 10) return;
    const int contours = S16(data, 0);
    if (contours > 0) {
        for (Contour& contour : SimpleContours(data, contours)) {
            for (Point& p : contour)
                p = {m[0] * p.x + m[2] * p.y + m[4], m[1] * p.x + m[3] * p.y + m[5], p.onCurve};
            out.push_back(std::move(contour));
        }
        return;
    }
    if (contours == 0 || depth >= 8) return; // a cycle of components in a broken font ends here
    // Bit 0x20 says another component follows. Setting it first lets the loop read the first
    // record, whose own flags then decide.
    uint32_t flags = 0x20;
    for (size_t at = 10; (flags & 0x20) && at + 4 <= data.size();) {
        flags = U16(data, at);
        const uint16_t component = uint16_t(U16(data, at + 2));
        at += 4;
        double dx = 0, dy = 0; // components placed by matching points are rare: left in place
        // Bit 0x1 makes the two arguments 16-bit instead of bytes, and 0x2 makes them offsets
        // instead of point numbers. The position moves on either way, or the scale would be read
        // from the wrong bytes.
        if (flags & 0x1) {
            if (flags & 0x2) dx = S16(data, at), dy = S16(data, at + 2);
            at += 4;
        } else {
            if (flags & 0x2) dx = int8_t(U8(data, at)), dy = int8_t(U8(data, at + 1));
            at += 2;
        }
        double a = 1, b = 0, c = 0, d = 1;
        if (flags & 0x8) {
            a = d = F2Dot14(data, at);
            at += 2;
        } else if (flags & 0x40) {
            a = F2Dot14(data, at), d = F2Dot14(data, at + 2);
            at += 4;
        } else if (flags & 0x80) {
            a = F2Dot14(data, at), b = F2Dot14(data, at + 2);
            c = F2Dot14(data, at + 4), d = F2Dot14(data, at + 6);
            at += 8;
        }
        // The component's own scale applies first, then m. Its offset passes through m only: dx =
        // 100 under an m that halves moves the component by 50.
        const double placed[6] = {m[0] * a + m[2] * b,          m[1] * a + m[3] * b,
                                  m[0] * c + m[2] * d,          m[1] * c + m[3] * d,
                                  m[0] * dx + m[2] * dy + m[4], m[1] * dx + m[3] * dy + m[5]};
        AddContours(component, placed, depth + 1, out);
    }
}

std::vector<TrueTypeFont::Contour> TrueTypeFont::Contours(uint16_t glyph) const {
    std::vector<Contour> out;
    AddContours(glyph, {1, 0, 0, 1, 0, 0}, 0, out);
    return out;
}

// Extends keep to the components of each kept glyph, at any depth. A glyph is marked before it is
// queued, so it is queued once and a cycle ends.
void TrueTypeFont::AddComponents(std::vector<bool>& keep) const {
    std::vector<uint16_t> work;
    for (size_t g = 0; g < keep.size(); ++g)
        if (keep[g]) work.push_back(uint16_t(g));
    while (!work.empty()) {
        const std::string_view data = GlyphData(work.back());
        work.pop_back();
        if (data.size() < 10 || S16(data, 0) >= 0) continue; // empty or simple
        uint32_t flags = 0x20;
        for (size_t at = 10; (flags & 0x20) && at + 4 <= data.size();) {
            flags = U16(data, at);
            const uint32_t part = U16(data, at + 2);
            // These steps must match the record layout read in AddContours, or the next component
            // number comes from the wrong place.
            at += 4 + ((flags & 0x1) ? 4 : 2);
            if (flags & 0x8)
                at += 2;
            else if (flags & 0x40)
                at += 4;
            else if (flags & 0x80)
                at += 8;
            if (part < keep.size() && !keep[part]) {
                keep[part] = true;
                work.push_back(uint16_t(part));
            }
        }
    }
}

// Glyphs keep their numbers: a dropped one stays in loca with length zero. The copied hmtx and
// maxp, the component references and the caller's glyph numbers therefore still fit.
std::string TrueTypeFont::Subset(const std::vector<bool>& used) const {
    std::vector<bool> keep(glyphCount_, false);
    keep[0] = true; // the missing glyph stays drawable
    for (size_t g = 0; g < used.size() && g < keep.size(); ++g) keep[g] = keep[g] || used[g];
    AddComponents(keep);

    std::string glyf, loca;
    for (uint16_t g = 0; g < glyphCount_; ++g) {
        Put32(loca, uint32_t(glyf.size()));
        if (!keep[g]) continue;
        glyf.append(GlyphData(g));
        // Padding to four bytes keeps offsets aligned: 13 bytes become 16.
        glyf.resize((glyf.size() + 3) & ~size_t(3), '\0');
    }
    Put32(loca, uint32_t(glyf.size()));
    std::string head(Bytes(Find("head")));
    Set32(head, 8, 0);          // the whole file's check sum goes here at the end
    // The loca built above has 32-bit offsets whatever the source used, so head must say so.
    head[50] = 0, head[51] = 1; // long offsets

    std::vector<std::pair<std::string_view, std::string>> tables = {
        {"glyf", std::move(glyf)}, {"head", std::move(head)}, {"loca", std::move(loca)}};
    for (std::string_view tag : kKeptTables)
        if (Find(tag).found) tables.emplace_back(tag, std::string(Bytes(Find(tag))));
    // The directory has to be in tag order, and pairs compare by tag first.
    std::sort(tables.begin(), tables.end());

    std::string out;
    const uint32_t count = uint32_t(tables.size());
    uint32_t power = 1, log = 0;
    while (power * 2 <= count) power *= 2, ++log;
    Put32(out, 0x00010000);
    Put16(out, count);
    // The header's binary search fields: 10 tables give a power of 8 and a log of 3, so 128, 3 and
    // 32 are written.
    Put16(out, power * 16);
    Put16(out, log);
    Put16(out, count * 16 - power * 16);
    size_t offset = 12 + 16 * size_t(count);
    for (const auto& [tag, data] : tables) {
        out.append(tag);
        Put32(out, CheckSum(data));
        Put32(out, uint32_t(offset));
        // The directory records the unpadded length, while offset advances by the padded one,
        // exactly as the loop below lays out the data.
        Put32(out, uint32_t(data.size()));
        offset += (data.size() + 3) & ~size_t(3);
    }
    size_t headAt = 0;
    for (const auto& [tag, data] : tables) {
        if (tag == "head") headAt = out.size();
        out.append(data);
        out.resize((out.size() + 3) & ~size_t(3), '\0');
    }
    // Must come last: it makes the words of the finished file add up to the constant, and any
    // later change would spoil that. Both check sums over head were taken while this field was
    // zero.
    Set32(out, headAt + 8, 0xB1B0AFBA - CheckSum(out));
    return out;
}

} // namespace korvel::pdf

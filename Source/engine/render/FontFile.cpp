/*
 * Builds the text of a font file in memory and optionally writes it to disk. The line order and
 * key order mirror what Font::read expects, so a change here has to be matched there.
 * writeFontFile uses the empty string from formatFontFile as its sign of failure.
 */
#include "engine/render/FontFile.h"

#include <cstdio>
#include <cstring>

namespace kj {

String formatFontFile(const FontFileData& data)
{
    int32_t faceLength = data.face.length();
    // These are the limits of the reader's "%q": 1 to 127 characters, ended by a double quote.
    if (faceLength == 0 || faceLength > 127 || std::strchr(data.face.cStr(), '"'))
        return String();
    Array<char> out;
    auto line = [&out](const String& text) {
        out.append(text.cStr());
        out.append("\n");
    };
    line(String::format("info face=\"%s\" size=%d bold=%d italic=%d charset=\"\" unicode=1 stretchH=100 smooth=1 "
                        "aa=1 padding=0,0,0,0 spacing=1,1 outline=0",
                        data.face.cStr(), data.size, data.bold ? 1 : 0, data.italic ? 1 : 0));
    line(String::format("common lineHeight=%d base=%d scaleW=%d scaleH=%d pages=1 packed=0 alphaChnl=0 redChnl=4 "
                        "greenChnl=4 blueChnl=4",
                        data.lineHeight, data.base, data.scaleW, data.scaleH));
    line(String::format("page id=0 file=\"%s\"", data.pageFile.cStr()));
    line(String::format("chars count=%d", data.chars.count()));
    // Numbers are padded on the right to line up the columns; id 65 is written as "65" and two
    // blanks. The reader skips such runs of blanks.
    for (const FontFileChar& c : data.chars)
        line(String::format("char id=%-4d x=%-5d y=%-5d width=%-5d height=%-5d xoffset=%-5d yoffset=%-5d "
                            "xadvance=%-5d page=0  chnl=15",
                            c.id, c.x, c.y, c.width, c.height, c.xOffset, c.yOffset, c.xAdvance));
    // Without pairs the whole section is left out, which the reader takes as the normal end.
    if (!data.kernings.isEmpty()) {
        line(String::format("kernings count=%d", data.kernings.count()));
        for (const FontFileKerning& k : data.kernings)
            line(String::format("kerning first=%-3d second=%-3d amount=%-4d", k.first, k.second, k.amount));
    }
    return out.toString();
}

bool writeFontFile(const char* path, const FontFileData& data)
{
    String text = formatFontFile(data);
    // Tested before opening, since "wb" would already have emptied an existing file.
    if (text.isEmpty())
        return false;
    std::FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(text.cStr(), 1, std::size_t(text.length()), file) == std::size_t(text.length());
    // fclose stands first so that the file is closed even after a short write; its result counts
    // too, as buffered data may fail only then.
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

} // namespace kj

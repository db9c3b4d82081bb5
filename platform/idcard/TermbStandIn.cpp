// A stand-in for the vendor's ID-card reader library: the same five entry
// points, one sample card (a made-up person) with a photo. It writes the card
// files into the folder named by TERMB_FOLDER (else the working folder).
// TERMB_STANDIN picks a failure for tests: "noport" (the reader does not
// open), "nocard" (no card comes), "noread" (the card is not read) or
// "damaged" (read, but the record stops half way and the photo is no picture).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string Mode()
{
    const char *m = std::getenv("TERMB_STANDIN");
    return m ? m : "";
}

std::string Folder()
{
    const char *f = std::getenv("TERMB_FOLDER");
    return f && *f ? std::string(f) + "/" : std::string();
}

// UTF-8 to UTF-16 code units (the sample's characters are all in the BMP).
std::u16string Utf16(const char *utf8)
{
    std::u16string out;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(utf8); *p;) {
        char32_t c = *p;
        int extra = 0;
        if (c >= 0xE0) {
            c &= 0x0F;
            extra = 2;
        } else if (c >= 0xC0) {
            c &= 0x1F;
            extra = 1;
        }
        ++p;
        for (int i = 0; i < extra && *p; ++i, ++p)
            c = (c << 6) | (*p & 0x3F);
        out.push_back(static_cast<char16_t>(c));
    }
    return out;
}

void Put(std::u16string &record, const char *value, std::size_t width)
{
    std::u16string v = Utf16(value);
    v.resize(width, u' ');
    record += v;
}

void WriteText(const std::string &path)
{
    std::u16string r;
    Put(r, "张小明", 15);
    Put(r, "1", 1);
    Put(r, "01", 2);
    Put(r, "19900101", 8);
    Put(r, "北京市东城区示例路1号", 35);
    Put(r, "110101199001010000", 18);
    Put(r, "北京市公安局东城分局", 15);
    Put(r, "2015010120350101", 16);
    Put(r, "北京市西城区新址路2号", 35);
    std::ofstream out(path, std::ios::binary);
    for (char16_t c : r) {
        out.put(static_cast<char>(c & 0xFF));
        out.put(static_cast<char>(c >> 8));
    }
}

void Le(std::vector<unsigned char> &b, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// A 24-bit bitmap of 102 × 126 pixels, as the reader's photos are.
void WritePhoto(const std::string &path)
{
    const int w = 102, h = 126, row = (w * 3 + 3) & ~3;
    std::vector<unsigned char> b;
    b.push_back('B');
    b.push_back('M');
    Le(b, 54 + row * h, 4);
    Le(b, 0, 4);
    Le(b, 54, 4);
    Le(b, 40, 4);
    Le(b, w, 4);
    Le(b, h, 4);
    Le(b, 1, 2);
    Le(b, 24, 2);
    Le(b, 0, 4);
    Le(b, row * h, 4);
    Le(b, 2835, 4);
    Le(b, 2835, 4);
    Le(b, 0, 4);
    Le(b, 0, 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            b.push_back(static_cast<unsigned char>(200 - y));
            b.push_back(static_cast<unsigned char>(120 + x));
            b.push_back(static_cast<unsigned char>(90));
        }
        for (int p = w * 3; p < row; ++p)
            b.push_back(0);
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), b.size());
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int CVR_InitComm(int port)
{
    return Mode() == "noport" || port != 1001 ? 0 : 1;
}

__attribute__((visibility("default"))) int CVR_CloseComm()
{
    return 1;
}

__attribute__((visibility("default"))) int CVR_Authenticate()
{
    return Mode() == "nocard" ? 0 : 1;
}

__attribute__((visibility("default"))) int CVR_Read_Content(int)
{
    const std::string dir = Folder();
    // Also a failed read leaves files behind, as readers do.
    std::ofstream(dir + "xp.wlt") << "stand-in";
    std::ofstream(dir + "fp.dat") << "stand-in";
    if (Mode() == "noread")
        return 0;
    if (Mode() == "damaged") {
        // The name cut inside its width, the last character cut in half.
        const char record[] = {'\x20', '\x5F', '\x0F', '\x5C', '\x0E', '\x66', ' ', '\0', ' '};
        std::ofstream(dir + "wz.txt", std::ios::binary).write(record, sizeof record);
        std::ofstream(dir + "zp.bmp") << "BM not a picture";
        return 1;
    }
    WriteText(dir + "wz.txt");
    WritePhoto(dir + "zp.bmp");
    return 1;
}

__attribute__((visibility("default"))) int GetManuID(std::uint32_t *buffer)
{
    if (buffer)
        *buffer = 20240101;
    return 1;
}
}

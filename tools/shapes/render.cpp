/*
 * Rasterises a mesh into an RGB picture on the CPU and encodes pictures as PNG or PPM. Drawing
 * first moves each vertex into view space and lights it there, then fills triangles by
 * interpolating depth and shade, with a depth buffer settling what is in front. The PNG writer
 * assembles the whole file in memory from small byte helpers before it opens the output, while the
 * PPM writer streams a short text header and the raw pixels.
 */
#include "render.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <stdexcept>

namespace korvel::shapes {

// scale multiplies positions but not normals, which must stay unit length for the lighting. size
// must be positive and frame non-zero.
Picture render_mesh(const ShapeMeshResource& mesh, double scale, int size, double frame, double yaw, double pitch) {
    Picture pic{size, size, std::vector<std::uint8_t>(std::size_t(size) * size * 3)};
    // A dark blue gradient behind the shape.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            std::uint8_t* p = &pic.rgb[(std::size_t(y) * size + x) * 3];
            // Integer arithmetic: the top row is (20, 24, 48), and at size 512 the bottom row is
            // (39, 47, 87).
            p[0] = std::uint8_t(20 + 20 * y / size), p[1] = std::uint8_t(24 + 24 * y / size), p[2] = std::uint8_t(48 + 40 * y / size);
        }
    // Infinity lets the first triangle that covers a pixel pass the depth test.
    std::vector<float> depth(std::size_t(size) * size, std::numeric_limits<float>::infinity());
    const double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    // View space: turn by yaw about z, then look from above by the pitch: x right, y up on
    // the screen, z away from the viewer.
    auto view = [&](double x, double y, double z, double out[3]) {
        // A pure rotation without translation, so it serves positions and normals alike. At pitch
        // 0, z points up the screen and y is depth; at a quarter turn the view is straight down.
        double x1 = cy * x - sy * y, y1 = sy * x + cy * y;
        out[0] = x1;
        out[1] = cp * z + sp * y1;
        out[2] = cp * y1 - sp * z;
    };
    const double light[3] = {-0.41, 0.76, -0.51};  // towards the light: upper left, in front
    // Pixels per scaled unit: size 512 and frame 8 give 32, so a point 8 units right of the centre
    // lands on the picture's right border.
    const double half = size / 2.0, unit = half / frame;
    struct V {
        double sx, sy, z, shade;
    };
    std::vector<V> vs(mesh.vertex_count());
    for (std::size_t i = 0; i < vs.size(); ++i) {
        const float* v = &mesh.vertices[6 * i];
        double p[3], n[3];
        view(v[0] * scale, v[1] * scale, v[2] * scale, p);
        view(v[3], v[4], v[5], n);
        double lambert = std::max(0.0, n[0] * light[0] + n[1] * light[1] + n[2] * light[2]);
        // Brightens silhouettes: 1 where the normal is square to the viewing direction, 0 where it
        // lies along it. The cube keeps the glow narrow, with |n.z| = 0.5 giving just 0.125.
        double rim = std::pow(std::max(0.0, 1 - std::fabs(n[2])), 3);
        // The vertical term is subtracted because picture rows count downwards.
        vs[i] = {half + p[0] * unit, half - p[1] * unit, p[2], 0.18 + 0.72 * lambert + 0.25 * rim};
    }
    for (std::size_t t = 0; t < mesh.triangle_count(); ++t) {
        const V& a = vs[mesh.triangles[3 * t]];
        const V& b = vs[mesh.triangles[3 * t + 1]];
        const V& c = vs[mesh.triangles[3 * t + 2]];
        // Twice the signed screen area. Dividing by it makes the weights positive inside for
        // either winding, so back faces are drawn too and the depth test hides them. Edge-on
        // triangles are skipped because that division would blow up.
        double area = (b.sx - a.sx) * (c.sy - a.sy) - (b.sy - a.sy) * (c.sx - a.sx);
        if (std::fabs(area) < 1e-12) continue;
        // The bounding box is clipped to the picture; a triangle wholly outside leaves an empty
        // range.
        int x0 = std::max(0, int(std::floor(std::min({a.sx, b.sx, c.sx})))), x1 = std::min(size - 1, int(std::ceil(std::max({a.sx, b.sx, c.sx}))));
        int y0 = std::max(0, int(std::floor(std::min({a.sy, b.sy, c.sy})))), y1 = std::min(size - 1, int(std::ceil(std::max({a.sy, b.sy, c.sy}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                // Samples at the pixel's centre. Each weight is the share of the area opposite its
                // vertex, and one below zero means the centre is outside.
                double px = x + 0.5, py = y + 0.5;
                double w0 = ((b.sx - px) * (c.sy - py) - (b.sy - py) * (c.sx - px)) / area;
                double w1 = ((c.sx - px) * (a.sy - py) - (c.sy - py) * (a.sx - px)) / area;
                double w2 = 1 - w0 - w1;
                if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                // Plain linear interpolation is exact because the projection has no perspective
                // division.
                float z = float(w0 * a.z + w1 * b.z + w2 * c.z);
                float& d = depth[std::size_t(y) * size + x];
                // On equal depth the triangle drawn earlier stays, which also settles pixels
                // exactly on a shared edge.
                if (z >= d) continue;
                d = z;
                double s = std::clamp(w0 * a.shade + w1 * b.shade + w2 * c.shade, 0.0, 1.2);
                std::uint8_t* p = &pic.rgb[(std::size_t(y) * size + x) * 3];
                // The cap prevents wrap-around: at s = 1.2 blue would come to 283.
                p[0] = std::uint8_t(std::min(255.0, 190 * s + 20)), p[1] = std::uint8_t(std::min(255.0, 200 * s + 18)),
                p[2] = std::uint8_t(std::min(255.0, 215 * s + 25));
            }
    }
    return pic;
}

namespace {

// The bitwise CRC-32 that PNG requires. It inverts on entry and exit, so an earlier result can be
// passed as crc to continue over more data.
std::uint32_t crc32(const std::uint8_t* data, std::size_t n, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Most significant byte first, the order PNG uses: 512 becomes 0, 0, 2, 0.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(v >> s));
}

void chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
    put32(out, std::uint32_t(data.size()));
    // Taken after the length is written, because a chunk's checksum covers its type and data but
    // not its length.
    std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc32(&out[start], out.size() - start));
}

}  // namespace

void write_png(const Picture& p, const std::string& path) {
    // Rows with filter byte 0, in stored (uncompressed) deflate blocks: no library needed.
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < p.height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), p.rgb.begin() + std::ptrdiff_t(y) * p.width * 3, p.rgb.begin() + std::ptrdiff_t(y + 1) * p.width * 3);
    }
    // The zlib header for deflate data; as a 16-bit number it must be divisible by 31, and 0x7801
    // = 31 * 991.
    std::vector<std::uint8_t> z{0x78, 0x01};
    // A stored block's length field has 16 bits, so 65535 bytes is the most it can hold. A 512 x
    // 512 picture has 786,944 raw bytes and takes 13 blocks.
    for (std::size_t i = 0; i < raw.size(); i += 65535) {
        std::size_t n = std::min<std::size_t>(65535, raw.size() - i);
        // Only the last block carries the final flag; the zero type bits mean stored data.
        z.push_back(i + n == raw.size() ? 1 : 0);
        // The length and its complement go low byte first, unlike the big-endian numbers elsewhere
        // in the file.
        z.push_back(std::uint8_t(n)), z.push_back(std::uint8_t(n >> 8));
        z.push_back(std::uint8_t(~n)), z.push_back(std::uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + std::ptrdiff_t(i), raw.begin() + std::ptrdiff_t(i + n));
    }
    std::uint32_t a = 1, b = 0;
    // Adler-32 over the uncompressed bytes. Reducing at each step keeps both sums within 16 bits,
    // so they pack into one word.
    for (auto c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
    put32(z, b << 16 | a);
    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    put32(header, std::uint32_t(p.width));
    put32(header, std::uint32_t(p.height));
    // Eight bits per channel, colour type 2 (RGB), then the standard compression and filter
    // methods and no interlacing.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    if (!f) throw std::runtime_error("cannot write " + path);
}

void write_ppm(const Picture& p, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    if (!out) throw std::runtime_error("cannot write " + path);
    out << "P6\n" << p.width << ' ' << p.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(p.rgb.data()), std::streamsize(p.rgb.size()));
    // Closing flushes the buffer, so a write error that appears only then is still caught by the
    // check after it.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace korvel::shapes

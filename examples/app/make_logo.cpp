// Draws the example's logo (a blue tile with a white "T" on an orange band) and writes it as
// a baseline JPEG: make_logo FILE [WIDTH HEIGHT]. The tests use it for images of given sizes.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

// Exit code 2 means bad arguments, 1 means the file could not be opened or closed, and 0 means
// success.
int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: make_logo FILE [WIDTH HEIGHT]\n");
        return 2;
    }
    // The default size is 240 by 120. A non-numeric size parses as 0 and is then rejected.
    const int width = argc == 4 ? std::atoi(argv[2]) : 240;
    const int height = argc == 4 ? std::atoi(argv[3]) : 120;
    if (width <= 0 || height <= 0 || width > 4000 || height > 4000) {
        std::fprintf(stderr, "make_logo: size out of range\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // For 240 by 120, the band covers y 91 to 119, the bar covers y 21 to 39 and x 61 to
            // 179, and the stem covers y 40 to 90 and x 109 to 131. The band is tested first and
            // wins any overlap.
            bool band = y > height * 3 / 4;
            bool bar = y > height / 6 && y < height / 3 && x > width / 4 && x < width * 3 / 4;
            bool stem = y >= height / 3 && y <= height * 3 / 4 && x > width * 9 / 20 && x < width * 11 / 20;
            JSAMPLE* p = &row[static_cast<std::size_t>(x) * 3];
            if (band) {
                p[0] = 240, p[1] = 140, p[2] = 20;
            } else if (bar || stem) {
                p[0] = p[1] = p[2] = 255;
            } else {
                p[0] = 30, p[1] = 70, p[2] = 160;
            }
        }
        // One row buffer is refilled for each line and written as one scanline.
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The result of fclose sets the exit code, because buffered output can still fail to write
    // when the file is closed.
    return std::fclose(out) == 0 ? 0 : 1;
}

// libs: devices gfx
// The camera's per-frame work at 1080p (YUYV to NV12, the plane upload)
// against plain copies and one plain upload of the same bytes, and the
// labelled export of a 4032 x 3024 photo (read-back copy, JPEG encode,
// metadata copy) against libjpeg-turbo's own encode as cjpeg runs it.
#include <benchmark/benchmark.h>
#include <GLES3/gl3.h>
#include <jpeglib.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "devices/Nv12Image.h"
#include "devices/PlaneTextures.h"
#include "devices/SnapshotFiles.h"
#include "gfx/gfx.h"

namespace {

// Times conversion, upload and export paths next to references that handle frames or photos of the
// same dimensions, so each pair can be read as a ratio. Inputs come from pattern() and are built
// before the timed loop, which keeps their cost out of the results. The two upload benchmarks each
// start graphics, create their textures, time the transfers and shut graphics down again, so GL
// objects have to be gone before the shutdown. The export benchmark also needs a small JPEG on
// disk, written before its loop and removed after it.
constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kPhotoWidth = 4032, kPhotoHeight = 3024;

std::vector<std::uint8_t> pattern(std::size_t bytes) {
    std::vector<std::uint8_t> data(bytes);
    // Deterministic, so runs see equal input. The values repeat every 256 bytes within a 4096-byte
    // block, and each block is shifted by one: byte 0 is 0, byte 4096 is (28672 + 1) & 0xFF = 1.
    for (std::size_t i = 0; i < bytes; ++i)
        data[i] = static_cast<std::uint8_t>((i * 7 + i / 4096) & 0xFF);
    return data;
}

void BM_Reference_CopyYuyvFrame(benchmark::State& state) {
    // YUYV takes two bytes per pixel, so a frame is 1920 * 1080 * 2 = 4,147,200 bytes.
    const auto yuyv = pattern(static_cast<std::size_t>(kWidth) * kHeight * 2);
    std::vector<std::uint8_t> out(yuyv.size());
    for (auto _ : state) {
        std::memcpy(out.data(), yuyv.data(), yuyv.size());
        // Keeps the compiler from dropping the copy, whose result is otherwise unread.
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Reference_CopyYuyvFrame);

void BM_YuyvToNv12_1080p(benchmark::State& state) {
    const auto yuyv = pattern(static_cast<std::size_t>(kWidth) * kHeight * 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(nv12FromYuyv(yuyv.data(), kWidth, kHeight, kWidth * 2));
}
BENCHMARK(BM_YuyvToNv12_1080p);

/// A headless OpenGL ES context for the uploads.
bool startGraphics() {
    gfx::Init init;
    init.resolution.width = 64;
    init.resolution.height = 64;
    return gfx::init(init);
}

void BM_Reference_UploadOneTexture(benchmark::State& state) {
    if (!startGraphics()) {
        state.SkipWithError("no EGL display");
        return;
    }
    // The NV12 frame's bytes as one R8 texture of 1920 x 1620.
    const auto bytes = pattern(Nv12Image::frameBytes(kWidth, kHeight));
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Rows are tightly packed. 1920 is a multiple of 4, so the default alignment would also fit; a
    // width that is not would depend on this.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Storage is allocated once here, so the loop times only the transfer. The height is 1080 luma
    // rows plus 540 chroma rows.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kWidth, kHeight * 3 / 2, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
    for (auto _ : state) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight * 3 / 2, GL_RED, GL_UNSIGNED_BYTE,
                        bytes.data());
        // GL may queue the upload and return early; waiting here puts the whole transfer inside
        // the iteration.
        glFinish();
    }
    glDeleteTextures(1, &texture);
    gfx::shutdown();
}
BENCHMARK(BM_Reference_UploadOneTexture)->Unit(benchmark::kMillisecond);

void BM_PlaneUpload_1080p(benchmark::State& state) {
    if (!startGraphics()) {
        state.SkipWithError("no EGL display");
        return;
    }
    const auto yuyv = pattern(static_cast<std::size_t>(kWidth) * kHeight * 2);
    const Nv12Image image = nv12FromYuyv(yuyv.data(), kWidth, kHeight, kWidth * 2);
    {
        // The inner scope destroys the textures before gfx::shutdown() ends the context.
        PlaneTextures textures(kWidth, kHeight);
        for (auto _ : state) {
            textures.upload(image);
            glFinish();
        }
    }
    gfx::shutdown();
}
BENCHMARK(BM_PlaneUpload_1080p)->Unit(benchmark::kMillisecond);

/// libjpeg-turbo's encode of RGB rows at quality 95, as cjpeg does it.
std::vector<std::uint8_t> cjpegEncode(const std::vector<std::uint8_t>& rgb, int width, int height) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error handler must be in place before jpeg_create_compress, which can already report
    // errors.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // A null buffer of size 0 makes jpeg_mem_dest allocate and grow the memory itself; the caller
    // then owns it.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // Has to follow jpeg_set_defaults, which would reset the quality.
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // jpeg_write_scanlines advances next_scanline; row 2 starts at byte 2 * 4032 * 3 = 24192.
        JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + static_cast<std::size_t>(info.next_scanline) * width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // Buffer and size are final only after jpeg_finish_compress.
    std::vector<std::uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

void BM_Reference_CjpegEncode_4032x3024(benchmark::State& state) {
    const auto rgb = pattern(static_cast<std::size_t>(kPhotoWidth) * kPhotoHeight * 3);
    for (auto _ : state)
        benchmark::DoNotOptimize(cjpegEncode(rgb, kPhotoWidth, kPhotoHeight));
}
BENCHMARK(BM_Reference_CjpegEncode_4032x3024)->Unit(benchmark::kMillisecond);

void BM_LabelledExport_4032x3024(benchmark::State& state) {
    const auto bgrx = pattern(static_cast<std::size_t>(kPhotoWidth) * kPhotoHeight * 4);
    // The photo that was labelled, with a camera's usual EXIF block.
    const auto source = std::filesystem::temp_directory_path() / "bench_devices_source.jpg";
    SnapshotLabel label;
    label.latitude = 47.1392;
    label.longitude = 9.5245;
    label.elevation = 572;
    label.name = "Vaduz";
    RgbaImage small;
    small.width = 64;
    small.height = 48;
    small.pixels.assign(64 * 48 * 4, 128);
    ImageUtils::saveImage(small, snapshotMetadata(label), source.string(), "");
    for (auto _ : state) {
        // Rebuilt in each iteration because the pixel copy is part of the measured export.
        const RgbaImage image = makeImageFromPixels(bgrx.data(), kPhotoWidth, kPhotoHeight);
        benchmark::DoNotOptimize(labelledJpegData(image, source.string()));
    }
    std::filesystem::remove(source);
}
BENCHMARK(BM_LabelledExport_4032x3024)->Unit(benchmark::kMillisecond);

}  // namespace

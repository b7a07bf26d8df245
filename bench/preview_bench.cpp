// The preview job's costs on its pool thread: decoding a large PNG, and reading and laying out a
// text file at the default preview size limit.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "preview/image/image_decoding.hpp"
#include "preview/image/svg_rendering.hpp"
#include "preview/image_preview.hpp"
#include "preview/preview_worker.hpp"
#include "preview/text_layout.hpp"
#include "preview/text_reading.hpp"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

using namespace zarovadav2::preview;
using namespace zarovadav2::preview::image;

// Width and height of the test picture; at four bytes a pixel its buffer takes 4000 * 4000 * 4 =
// 64,000,000 bytes.
constexpr int kSide = 4000;

// stb passes the context pointer through unchanged, so it must point to a std::string. Appending
// keeps the PNG whole however many calls deliver it.
void append_to_string(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                             static_cast<std::size_t>(size));
}

// A 4000 x 4000 RGBA picture of gradients and bands that compresses like a screenshot or a
// rendered chart: under the default 1 MiB preview limit as PNG.
const std::string& large_png() {
  // Built on the first call and never freed, so the returned reference stays valid until the
  // process ends. Callers fetch it before their timed loop, which keeps the encoding out of the
  // figures.
  static const std::string* png = [] {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kSide) * kSide * 4);
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        // Rows are packed without padding: the pixel at x = 2, y = 1 starts at byte (4000 + 2) * 4
        // = 16008.
        std::uint8_t* p = pixels.data() + (static_cast<std::size_t>(y) * kSide + x) * 4;
        // Integer division keeps the gradient within a byte: x = 3999 gives 1019745 / 4000 = 254.
        p[0] = static_cast<std::uint8_t>(x * 255 / kSide);
        p[1] = static_cast<std::uint8_t>(y * 255 / kSide);
        // Diagonal bands 64 steps of x + y wide: a sum of 63 gives 0, 64 gives 200, and 128 gives
        // 0 again.
        p[2] = static_cast<std::uint8_t>(((x + y) / 64 % 2) * 200);
        p[3] = 255;
      }
    }
    auto* out = new std::string;
    // stb reads this global while it encodes, so it has to be set before the write call.
    stbi_write_png_compression_level = 6;
    stbi_write_png_to_func(append_to_string, out, kSide, kSide, 4, pixels.data(), kSide * 4);
    return out;
  }();
  return *png;
}

// The process id in the name keeps runs at the same time from sharing a file; within one run, a
// repeated name overwrites. The caller removes the file.
std::filesystem::path write_temp(const std::string& name, const std::string& bytes) {
  auto path = std::filesystem::temp_directory_path() /
              ("parcelon-preview-bench-" + std::to_string(getpid()) + "-" + name);
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before a
  // caller can open the path.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

void BM_DecodePng4000(benchmark::State& state) {
  const std::string& png = large_png();
  for (auto _ : state) {
    auto image = decode_image(png);
    // SkipWithError does not leave the loop body: the rest of this pass still runs, and the loop
    // ends afterwards.
    if (!image.ok())
      state.SkipWithError(image.error().message().c_str());
    benchmark::DoNotOptimize(image);
  }
  state.counters["png_bytes"] = static_cast<double>(png.size());
}
BENCHMARK(BM_DecodePng4000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole raster road as a job runs it: metadata, size check, read, decode.
void BM_RasterPreviewFromFile4000(benchmark::State& state) {
  auto path = write_temp("large.png", large_png());
  for (auto _ : state) {
    auto image = load_raster_preview(path, -1);
    benchmark::DoNotOptimize(image);
  }
  // Removed only after the loop, since every iteration reads the same file again.
  std::filesystem::remove(path);
}
BENCHMARK(BM_RasterPreviewFromFile4000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Returns exactly `size` bytes. The line is 57 bytes long, so 1 MiB holds 18,396 whole lines
// (1,048,572 bytes) and ends in four 'x' without a newline.
std::string source_text(std::size_t size) {
  const std::string line = "    let value = compute(item, &mut state); // keep going\n";
  std::string text;
  // Testing the length after the next append keeps the text from passing `size`, so the
  // subtraction below cannot wrap around.
  while (text.size() + line.size() <= size)
    text += line;
  text.append(size - text.size(), 'x');
  return text;
}

void BM_ReadPreviewText1MiB(benchmark::State& state) {
  auto path = write_temp("text.rs", source_text(1 << 20));
  for (auto _ : state) {
    auto text = read_preview_text(path, 1 << 20);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (1 << 20));
  std::filesystem::remove(path);
}
BENCHMARK(BM_ReadPreviewText1MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The text road of a job end to end with the plain layout: read, check, gutter and lines.
void BM_TextPreviewJob1MiB(benchmark::State& state) {
  auto path = write_temp("job.rs", source_text(1 << 20));
  // The job and its layouter are set up once and reused, so the loop times build_preview alone.
  PreviewJob job;
  job.path = path;
  job.layouter = std::make_shared<PlainTextLayouter>();
  for (auto _ : state) {
    PreviewData data = build_preview(job);
    benchmark::DoNotOptimize(data);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (1 << 20));
  std::filesystem::remove(path);
}
BENCHMARK(BM_TextPreviewJob1MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderSvg(benchmark::State& state) {
  std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="1000" height="1000">)";
  // Centres run from (0, 1000) to (995, 5) with radii of 20 to 69. Neighbours lie 5 units apart on
  // each axis, so the translucent circles overlap heavily and need blending.
  for (int i = 0; i < 200; ++i) {
    svg += "<circle cx=\"" + std::to_string(i * 5) + "\" cy=\"" + std::to_string(1000 - i * 5) +
           "\" r=\"" + std::to_string(20 + i % 50) + "\" fill=\"#3366cc\" fill-opacity=\"0.4\"/>";
  }
  svg += "</svg>";
  for (auto _ : state) {
    auto image = render_svg(svg, "bench.svg");
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_RenderSvg)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "dataset/text_rules.h"
#include "files/line_stream.h"
#include "tests/files/tob_fixture.h"

namespace {

std::vector<std::string> streamed_lines(const std::string& path, bool& ok, std::uint64_t& size) {
  std::vector<std::string> lines;
  ok = read_lines(
      path, [&](std::string_view line) { lines.emplace_back(line); }, size);
  return lines;
}

// Files of a few MiB, so lines, CR LF pairs and NUL bytes fall on the reading blocks' edges;
// the whole-text splitter gives the expected lines.
TEST(LineStream, SplitsLikeTheWholeTextSplitter) {
  const std::size_t mib = 1 << 20;
  std::vector<std::string> contents;
  std::string edge(mib - 1, 'a');
  contents.push_back(edge + "\r\nb\r\n");  // CR ends the first block, LF starts the second
  contents.push_back(edge + "\rb");        // CR at the block's end, no LF after it
  contents.push_back(edge + "\r\r\nb");    // CR, then CR LF across the edge
  contents.push_back(std::string(mib, 'x') + "\nlast");       // LF starts the second block
  contents.push_back(std::string(3 * mib + 5, 'y'));          // one line over several blocks
  contents.push_back(edge + "\r" + std::string("\0\nz", 3));  // NUL right after the edge
  std::mt19937 rng(8);
  std::uniform_int_distribution<int> length(0, 4000), brk(0, 3);
  for (int file = 0; file < 3; ++file) {
    std::string text;
    while (text.size() < 3 * mib) {
      text.append(static_cast<std::size_t>(length(rng)), static_cast<char>('a' + file));
      const int b = brk(rng);
      text += b == 0 ? "\r" : b == 1 ? "\n" : b == 2 ? "\r\n" : "\n\r";
    }
    if (file == 2) text[2 * mib + 17] = '\0';
    contents.push_back(text);
  }
  contents.push_back("");
  contents.push_back("\n");
  Ttemp_dir dir;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    SCOPED_TRACE("content " + std::to_string(i));
    write_text(dir.file("f.txt"), contents[i]);
    bool ok = false;
    std::uint64_t size = 0;
    const std::vector<std::string> lines = streamed_lines(dir.file("f.txt"), ok, size);
    EXPECT_TRUE(ok);
    EXPECT_EQ(size, contents[i].size());
    EXPECT_TRUE(lines == split_lines(contents[i])) << lines.size() << " lines";
  }
}

TEST(LineStream, FailsForMissingFilesAndDirectories) {
  Ttemp_dir dir;
  for (const std::string& path : {dir.file("none"), dir.path}) {
    bool ok = true;
    std::uint64_t size = 0;
    EXPECT_TRUE(streamed_lines(path, ok, size).empty());
    EXPECT_FALSE(ok);
  }
}

}  // namespace

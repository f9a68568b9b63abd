#pragma once
// The web view's page: the files of web/page/, built into the program (web/embed_page.cmake).
#include <span>
#include <string_view>

namespace daq {

struct PageFile {
  const char* path;          // as asked for: "/index.html", "/uplot/uPlot.iife.min.js"
  const char* content_type;
  std::string_view bytes;
};

std::span<const PageFile> page_files();

}  // namespace daq

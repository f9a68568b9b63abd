// The export's JSON against the web view's answer for the same arrays: a run saved as the
// lab saves it, then exported, gives the web view's channel fields with the same names and
// values.
#include "export/run_export.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/web/web_fixture.h"
#include "web/web_api.h"

namespace daq::test {
namespace {

struct ExportJson : ::testing::Test {
  void SetUp() override {
    saved = std::filesystem::current_path();
    char pattern[] = "/tmp/daq-export-XXXXXX";
    dir = mkdtemp(pattern);
    std::filesystem::current_path(dir);
    std::filesystem::create_directory("data");
  }
  void TearDown() override {
    std::filesystem::current_path(saved);
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path saved;
  std::string dir;
};

nlohmann::json web_answer(Daq& d, const std::string& name) {
  ChangeTracker tracker;
  return nlohmann::json::parse(answer_request(d, tracker, WebRequest{"/api/arrays/" + name, {}, ""}).body);
}

TEST_F(ExportJson, AgreesWithTheWebView) {
  LabDaq t(kWebLab, kWebSetup);
  t.run();
  t.run("define r 600 type rump\na\ns\ndisk 0\nsave det0\nsave det1\nsave r\n");
  ASSERT_TRUE(std::filesystem::exists("data/dsk0000/tag0002.rbs")) << t.output();
  t.d.store.array_table[find_array(t.d.store, "r")].data[7] = 1234;  // after the save: not in the file

  const RunFiles run = collect_run_files({"data/dsk0000"});
  EXPECT_TRUE(run.skipped.empty());
  const nlohmann::json spectra = nlohmann::json::parse(run_spectra_json(run)).at("spectra");
  ASSERT_EQ(spectra.size(), 3u);
  struct Case {
    const char* array;
    const char* file;
    std::vector<std::string> fields;  // what the file tells of the web view's fields
  } cases[] = {
      {"det0", "tag0000.dat", {"name", "length", "start", "stop", "channels"}},
      {"det1", "tag0001.dat", {"name", "length", "start", "stop", "channels"}},
      {"r", "tag0002.rbs", {"type", "length", "start", "stop"}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.array);
    const nlohmann::json& e = spectra[i];
    const nlohmann::json web = web_answer(t.d, c.array);
    EXPECT_EQ(e.at("file"), c.file);
    EXPECT_EQ(e.at("disk"), 0);
    for (const std::string& f : c.fields) EXPECT_EQ(e.at(f), web.at(f)) << f;
    for (const auto& [key, value] : e.items()) {
      if (key != "disk" && key != "file" && key != "format") {
        EXPECT_TRUE(web.contains(key)) << key;
      }
    }
    EXPECT_FALSE(e.contains("counter"));  // only a live system has one
  }
  EXPECT_GT(spectra[0].at("channels").get<std::vector<int>>()[1200], 0);
  EXPECT_EQ(spectra[2].at("channels")[7], 0);
}

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file that appears under the output's name while the export writes is kept unless -f was
// given; either way no temporary file is left.
TEST_F(ExportJson, AFileThatAppearsMeanwhileIsNotReplacedUnasked) {
  RunFiles run;
  run.disks[0].spectra.push_back({"tag0000.dat", "data/tag0000.dat", "text", {}, "", -1, {1, 2, 3}});
  std::string error;
  std::ofstream("out.json") << "the lab's own file";
  EXPECT_FALSE(write_whole_output("out.json", "{}\n", error, false));
  EXPECT_EQ(error, "out.json appeared while it was written; give -f to replace it");
  EXPECT_EQ(contents("out.json"), "the lab's own file");
  std::ofstream("out.h5") << "the lab's own file";
  EXPECT_FALSE(write_run_hdf5(run, "out.h5", error, false));
  EXPECT_EQ(contents("out.h5"), "the lab's own file");
  EXPECT_TRUE(write_whole_output("out.json", "{}\n", error, true));
  EXPECT_EQ(contents("out.json"), "{}\n");
  EXPECT_TRUE(write_whole_output("new.csv", "channel\n", error, false));
  EXPECT_EQ(contents("new.csv"), "channel\n");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(".")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"data", "new.csv", "out.h5", "out.json"}));
}

}  // namespace
}  // namespace daq::test

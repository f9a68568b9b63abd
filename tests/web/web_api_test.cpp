// The web view's JSON interface against the tables of a scripted run: status, the array
// list, channels (JSON, CSV, ranges, the 64 x 64 matrix), the changes since a counter, and
// the errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "acq/acq.h"
#include "acq/status.h"
#include "files/rump_file.h"
#include "tests/web/web_fixture.h"

namespace daq::test {
namespace {

// Copies the counts out, so the vector keeps its values when a later run or clear changes the
// array itself.
std::vector<uint16_t> channels_of(const ArrayDescriptor& a) { return {a.data, a.data + a.length}; }

TEST(WebApi, StatusIsTheStatusCommandsFigures) {
  WebDaq t;
  t.run("a\ns\n");
  begin_run_figures(t.d);
  intstate(t.d, 1);  // a run going on (the end of the test's input would stop one)
  t.d.platform.poll_now();
  const nlohmann::json s = t.get("/api/status").json();
  const RunStatus want = collect_status(t.d);
  EXPECT_TRUE(s.at("running"));
  EXPECT_EQ(s.at("handler"), "adc8");
  EXPECT_EQ(s.at("description"), want.description);
  EXPECT_EQ(s.at("events_read"), want.events_read);
  EXPECT_EQ(s.at("events_lost"), 0);
  EXPECT_EQ(s.at("web"), t.d.web.url);
  ASSERT_EQ(s.at("arrays").size(), 2u);
  EXPECT_EQ(s.at("arrays")[0].at("name"), "det0");
  EXPECT_EQ(s.at("arrays")[0].at("total"), want.arrays[0].total);
  EXPECT_EQ(s.at("arrays")[0].at("vectors"), nlohmann::json::array({0}));
  EXPECT_EQ(s.at("arrays")[1].at("largest_channel"), want.arrays[1].largest_channel);
  intstate(t.d, 0);
  EXPECT_FALSE(t.get("/api/status").json().at("running"));
}

TEST(WebApi, ArrayListHasEveryLiveArrayWithItsCalibration) {
  WebDaq t;
  t.run("a\ns\nlearn text\nq\n#\n");
  ArrayDescriptor& det1 = t.array("det1");
  det1.cal_slope = 0.5f;
  det1.cal_intercept = 12.25f;
  det1.ndat = 2;
  ArrayDescriptor& det0 = t.array("det0");
  det0.cal_slope = 3;
  det0.ndat = 1;  // one point is no calibration
  const nlohmann::json list = t.get("/api/arrays").json().at("arrays");
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].at("name"), "det0");
  EXPECT_EQ(list[0].at("length"), 4096);
  EXPECT_EQ(list[0].at("total"), 2000);
  EXPECT_EQ(list[0].at("vectors"), nlohmann::json::array({0}));
  EXPECT_FALSE(list[0].contains("calibration"));
  EXPECT_EQ(list[1].at("total"), 300);
  EXPECT_EQ(list[1].at("calibration"), nlohmann::json({{"slope", 0.5}, {"intercept", 12.25}, {"points", 2}}));
  EXPECT_EQ(list[2].at("name"), "xy");
  EXPECT_EQ(list[2].at("type"), 1);
  EXPECT_EQ(list[2].at("vectors"), nlohmann::json::array());
  EXPECT_EQ(list[3].at("type"), kDefinition);
  EXPECT_FALSE(list[3].contains("total"));  // stored text, not counts
}

TEST(WebApi, ListIsBuiltOverPollsWhenAPollHasNoTimeLeft) {
  WebDaq t;
  t.run("a\ns\n");
  ChangeTracker tracker;
  const WebRequest request{"/api/arrays", {}, {}};
  AnswerJob job(request);
  int steps = 0;
  while (!job.done()) {
    job.step(t.d, tracker, AnswerJob::Clock::now());  // each step one array only
    ++steps;
    if (steps == 1) t.run("define late 100\n");  // arrays defined meanwhile are listed too
  }
  EXPECT_EQ(steps, 4);
  const nlohmann::json list = nlohmann::json::parse(job.take().body).at("arrays");
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].at("total"), 2000);
  EXPECT_EQ(list[3].at("name"), "late");
  EXPECT_EQ(nlohmann::json::parse(answer_request(t.d, tracker, request).body).at("arrays"), list);
}

// Gives each test an empty working directory of its own, since the commands under test write files
// by relative name.
struct InTempDir : ::testing::Test {
  void SetUp() override {
    saved = std::filesystem::current_path();
    // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/daq-web-XXXXXX";
    dir = mkdtemp(pattern);
    std::filesystem::current_path(dir);
  }
  void TearDown() override {
    // Leaves the directory before removing it, so that the process does not stay in one that is
    // gone.
    std::filesystem::current_path(saved);
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path saved;
  std::string dir;
};

using WebChannels = InTempDir;

TEST_F(WebChannels, EqualWhatWriteWrites) {
  WebDaq t;
  t.run("a\ns\nwrite det0 out\n");
  ASSERT_EQ(read_rump_file(t.d, "copy", "out.cdf"), 0);
  const std::vector<uint16_t> written = channels_of(t.array("copy"));
  ASSERT_EQ(written.size(), 4096u);

  const nlohmann::json a = t.get("/api/arrays/det0").json();
  EXPECT_EQ(a.at("name"), "det0");
  EXPECT_EQ(a.at("length"), 4096);
  EXPECT_EQ(a.at("start"), 0);
  EXPECT_EQ(a.at("stop"), 4095);
  EXPECT_EQ(a.at("channels").get<std::vector<uint16_t>>(), written);

  const nlohmann::json part = t.get("/api/arrays/det0?start=1190&stop=1210").json();
  EXPECT_EQ(part.at("channels").get<std::vector<uint16_t>>(),
            std::vector<uint16_t>(written.begin() + 1190, written.begin() + 1211));

  const Reply csv = t.get("/api/arrays/det0?format=csv&start=1199&stop=1201");
  EXPECT_EQ(csv.header("Content-Type"), "text/csv; charset=utf-8");
  std::ostringstream want;
  want << "channel,counts\n";
  for (int c = 1199; c <= 1201; ++c) want << c << "," << written[c] << "\n";
  EXPECT_EQ(csv.body, want.str());

  // The whole array as CSV is what daqfile makes of the file, header and all.
  const std::string daqfile = std::filesystem::path(DAQ_BINARY).parent_path() / "daqfile";
  FILE* p = popen((daqfile + " csv out.cdf").c_str(), "r");
  ASSERT_TRUE(p);
  std::string from_file;
  char b[4096];
  for (size_t n; (n = fread(b, 1, sizeof b, p)) > 0;) from_file.append(b, n);
  EXPECT_EQ(pclose(p), 0);
  EXPECT_EQ(t.get("/api/arrays/det0?format=csv").body, from_file);
}

TEST(WebApi, EveryArrayIsAskedForByItsIdAsByItsName) {
  WebDaq t;
  t.run("define caf\xe9 10\ndefine id 20\n");
  t.array("caf\xe9").data[3] = 42;
  const nlohmann::json list = t.get("/api/arrays").json().at("arrays");
  ASSERT_EQ(list.size(), 5u);
  for (const auto& entry : list) {
    const int id = entry.at("id");
    EXPECT_STREQ(t.d.store.array_table[id].name, entry.at("name") == "caf\xEF\xBF\xBD" ? "caf\xe9" : entry.at("name").get<std::string>().c_str());
    const nlohmann::json a = t.get("/api/arrays/id/" + std::to_string(id)).json();
    EXPECT_EQ(a.at("id"), id);
    EXPECT_EQ(a.at("name"), entry.at("name"));
    EXPECT_EQ(t.get("/api/arrays/id/" + std::to_string(id) + "/changes?since=0").json().at("name"), entry.at("name"));
  }
  // A name that is not UTF-8 comes with U+FFFD, which names no array; its id does.
  const int cafe = list[3].at("id");
  EXPECT_EQ(list[3].at("name"), "caf\xEF\xBF\xBD");
  EXPECT_EQ(t.get("/api/arrays/caf%EF%BF%BD").status, 404);
  EXPECT_EQ(t.get("/api/arrays/id/" + std::to_string(cafe)).json().at("channels")[3], 42);
  EXPECT_EQ(t.get("/api/arrays/caf%E9").json().at("channels")[3], 42);  // the bytes themselves still do
  // An array named "id" is still asked for by its name.
  EXPECT_EQ(t.get("/api/arrays/id").json().at("length"), 20);
  EXPECT_EQ(t.get("/api/arrays/id/changes?since=0").json().at("length"), 20);
}

// The value is intercept + slope * channel: 0.5 + 2 * 2 = 4.5 for channel 2, and 6.5 for channel
// 3. The count of 7 does not enter into it.
TEST(WebApi, CsvOfACalibratedArrayHasTheCalibratedValue) {
  WebDaq t;
  ArrayDescriptor& a = t.array("det1");
  a.data[3] = 7;
  a.cal_slope = 2;
  a.cal_intercept = 0.5f;
  a.ndat = 3;
  EXPECT_EQ(t.get("/api/arrays/det1?format=csv&start=2&stop=3").body, "channel,counts,calibrated\n2,0,4.5\n3,7,6.5\n");
}

TEST(WebApi, TwoParameterArrayAlsoAsAMatrix) {
  WebDaq t;
  ArrayDescriptor& xy = t.array("xy");
  xy.data[64 * 5 + 2] = 9;  // x 2, y 5
  xy.data[4095] = 65535;
  const nlohmann::json a = t.get("/api/arrays/xy").json();
  ASSERT_EQ(a.at("matrix").size(), 64u);
  EXPECT_EQ(a.at("matrix")[5][2], 9);
  EXPECT_EQ(a.at("matrix")[63][63], 65535);
  EXPECT_EQ(a.at("channels")[64 * 5 + 2], 9);
  EXPECT_FALSE(t.get("/api/arrays/det0").json().contains("matrix"));
}

TEST(WebApi, ChangesAreExactlyTheChannelsCountedSinceTheCounter) {
  WebDaq t;
  t.run("a\ns\n");
  const nlohmann::json first = t.get("/api/arrays/det0").json();
  const std::vector<uint16_t> before = first.at("channels").get<std::vector<uint16_t>>();
  const uint64_t since = first.at("counter");
  t.run("a\ns\n");  // another burst
  const std::vector<uint16_t> now = channels_of(t.array("det0"));

  const nlohmann::json c = t.get("/api/arrays/det0/changes?since=" + std::to_string(since)).json();
  EXPECT_FALSE(c.at("full"));
  EXPECT_GT(c.at("counter").get<uint64_t>(), since);
  std::vector<uint16_t> applied = before;
  std::vector<int> listed;
  for (const auto& change : c.at("changes")) {
    listed.push_back(change[0]);
    applied[change[0].get<int>()] = change[1];
  }
  std::vector<int> changed;
  for (int ch = 0; ch < 4096; ++ch)
    if (now[ch] != before[ch]) changed.push_back(ch);
  EXPECT_EQ(listed, changed);
  EXPECT_GT(changed.size(), 100u);
  EXPECT_EQ(applied, now);

  // Nothing counted since: nothing listed; a counter from before the array was followed (or
  // from another run of the program): every channel.
  const nlohmann::json none = t.get("/api/arrays/det0/changes?since=" + c.at("counter").dump()).json();
  EXPECT_TRUE(none.at("changes").empty());
  EXPECT_EQ(none.at("counter"), c.at("counter"));
  for (const std::string since_text : {"0", "999999"}) {
    const nlohmann::json all = t.get("/api/arrays/det1/changes?since=" + since_text).json();
    EXPECT_TRUE(all.at("full"));
    EXPECT_EQ(all.at("changes").size(), 1024u);
  }
}

TEST(WebApi, ChangesAfterTheArrayIsClearedListTheChannelsThatWentToZero) {
  WebDaq t;
  t.run("a\ns\n");
  const uint64_t since = t.get("/api/arrays/det1").json().at("counter");
  t.run("clear det1\n");
  const nlohmann::json c = t.get("/api/arrays/det1/changes?since=" + std::to_string(since)).json();
  ASSERT_FALSE(c.at("changes").empty());
  for (const auto& change : c.at("changes")) EXPECT_EQ(change[1], 0);
}

TEST(WebApi, ErrorsAreJsonWithTheirStatus) {
  WebDaq t;
  const struct {
    const char* path;
    int status;
    const char* error;
  } cases[] = {
      {"/api/arrays/nothing", 404, "no array named 'nothing'"},
      {"/api/arrays/DET0", 404, "no array named 'DET0'"},  // names match exactly
      {"/api/arrays/det0%00x", 404, "no array named"},
      {"/api/arrays/nothing/changes?since=0", 404, "no array named 'nothing'"},
      {"/api/nothing", 404, "no such resource"},
      {"/api/arrays/det0/x/y", 404, "no such resource"},
      {"/api/arrays/id/99", 404, "no array with id 99"},
      {"/api/arrays/id/99/changes?since=0", 404, "no array with id 99"},
      {"/api/arrays/id/1x", 404, "no such resource"},
      {"/api/arrays/id/99999999999999999999", 404, "no such resource"},
      {"/nothing.html", 404, "no such page"},
      {"/api/arrays/det0?start=10&stop=9", 400, "start must not be above stop"},
      {"/api/arrays/det0?stop=4096", 400, "stop must be a channel from 0 to 4095"},
      {"/api/arrays/det0?start=-1", 400, "start must be a channel"},
      {"/api/arrays/det0?start=1x", 400, "start must be a channel"},
      {"/api/arrays/det0?start=", 400, "start must be a channel"},
      {"/api/arrays/det0?format=xml", 400, "format must be json or csv"},
      {"/api/arrays/det0/changes", 400, "since must be"},
      {"/api/arrays/det0/changes?since=-3", 400, "since must be"},
      {"/api/arrays/det0/changes?since=99999999999999999999999", 400, "since must be"},
  };
  for (const auto& c : cases) {
    const Reply r = t.get(c.path);
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_EQ(r.header("Content-Type"), "application/json") << c.path;
    EXPECT_NE(r.json().at("error").get<std::string>().find(c.error), std::string::npos) << c.path << ": " << r.body;
  }
}

TEST(WebApi, PageIsServedWithItsScriptsAndNeedsNoNetwork) {
  WebDaq t;
  const Reply page = t.get("/");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
  // The link is relative, so the script comes from this server. With no token set, token_query
  // gives nothing and no query follows the name.
  EXPECT_NE(page.body.find("src=\"uplot/uPlot.iife.min.js\""), std::string::npos);
  EXPECT_NE(page.header("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
  for (const char* path : {"/app.js", "/style.css", "/uplot/uPlot.iife.min.js", "/uplot/uPlot.min.css", "/uplot/LICENSE"})
    EXPECT_EQ(t.get(path).status, 200) << path;
  EXPECT_NE(t.get("/uplot/uPlot.iife.min.js").body.find("uPlot"), std::string::npos);
}

TEST(WebApi, StatusScreenShowsTheAddressWhileTheViewRuns) {
  WebDaq t;
  EXPECT_NE(format_status(collect_status(t.d)).find("Web      " + t.d.web.url + ", read-only\n"), std::string::npos);
  // With the view closed, the status must have no Web line at all, not one with an empty address.
  close_web_view(t.d);
  EXPECT_EQ(format_status(collect_status(t.d)).find("Web "), std::string::npos);
}

}  // namespace
}  // namespace daq::test

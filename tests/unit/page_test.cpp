#include <gmock/gmock.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/tool/link/result_codes.h"
#include "host/tool/page/board.h"
#include "host/tool/page/encoding.h"
#include "host/tool/page/feed.h"
#include "host/tool/page/gate.h"
#include "host/tool/page/guard.h"
#include "host/tool/page/history.h"

namespace tool {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr const char* kToken = "00112233445566778899aabbccddeeff";

httplib::Request requestOf(const std::string& line, const httplib::Headers& changed) {
  httplib::Request request;
  request.method = line.substr(0, line.find(' '));
  request.path = line.substr(line.find(' ') + 1);
  request.headers = {{"Host", "127.0.0.1:8080"},
                     {"Origin", "http://127.0.0.1:8080"},
                     {"Content-Type", "application/json"},
                     {"X-Requested-With", "hmi-host"},
                     {"Authorization", std::string("Bearer ") + kToken}};
  for (const auto& [name, value] : changed) request.headers.erase(name);
  for (const auto& [name, value] : changed) {
    if (value != "-") request.headers.emplace(name, value);
  }
  return request;
}

struct Hostile {
  int status;  // 0: it is let in
  std::string line;
  httplib::Headers changed;
};

TEST(PageGuard, LetsInWhatTheOwnPageSendsAndNothingElse) {
  const std::string write = "POST /api/points/1/write";
  const std::vector<Hostile> table = {
      {0, "GET /api/points", {}},
      {0, "GET /", {{"Authorization", "-"}, {"Origin", "-"}}},
      {0, "GET /api/points", {{"Host", "localhost:9000"}, {"Origin", "http://localhost:9000"}}},
      {0, write, {{"Content-Type", "application/json; charset=utf-8"}, {"Sec-Fetch-Site", "same-origin"}}},
      {403, "GET /", {{"Host", "-"}}},
      {403, "GET /", {{"Host", "127.0.0.1:8080"}, {"Host", "127.0.0.1:8080"}}},
      {403, "GET /", {{"Host", "evil.example"}}},
      {403, "GET /", {{"Host", "localhost.evil.example:8080"}}},
      {403, "GET /", {{"Host", "192.0.2.1:8080"}}},
      {403, "GET /", {{"Host", "127.0.0.1:evil"}}},
      {403, "GET /api/points", {{"Origin", "http://evil.example"}}},
      {403, "GET /api/points", {{"Origin", "http://127.0.0.1:3000"}}},
      {403, "GET /api/doctor", {{"Origin", "-"}, {"Sec-Fetch-Site", "cross-site"}}},
      {401, "GET /api/points", {{"Authorization", "-"}}},
      {401, "GET /api/points", {{"Authorization", "Bearer "}}},
      {401, "GET /api/points", {{"Authorization", "Bearer 00112233445566778899aabbccddeefe"}}},
      {401, "GET /api/points", {{"Authorization", std::string("Bearer ") + kToken + "0"}}},
      {403, write, {{"Origin", "-"}}},
      {403, write, {{"Origin", "null"}}},
      {403, write, {{"X-Requested-With", "-"}}},
      {415, write, {{"Content-Type", "text/plain"}}},
      {415, write, {{"Content-Type", "-"}}},
      {0, write, {{"Content-Length", "2"}}},
      {400, write, {{"Content-Length", "2"}, {"Content-Length", "14"}}},
      {400, write, {{"Content-Length", "2"}, {"Transfer-Encoding", "chunked"}}},
      {405, "POST /", {}},
      {405, "PUT /api/points/1/write", {}},
  };
  const Rules rules{"127.0.0.1", kToken, true};
  for (const Hostile& each : table) {
    const auto refusal = refusalOf(requestOf(each.line, each.changed), rules);
    EXPECT_EQ(refusal ? refusal->status : 0, each.status)
        << each.line << ' ' << (each.changed.empty() ? "" : each.changed.begin()->second);
  }
}

TEST(PageGuard, ChangesPointsOnlyWhereThatIsAllowed) {
  const Rules rules{"127.0.0.1", "", false};
  EXPECT_EQ(refusalOf(requestOf("POST /api/points/1/release", {}), rules)->status, 403);
  EXPECT_FALSE(refusalOf(requestOf("POST /api/discover", {}), rules)) << "a search changes nothing";
  EXPECT_FALSE(refusalOf(requestOf("GET /api/state", {{"Authorization", "-"}}), rules)) << "no token is asked for";
  const Rules elsewhere{"192.0.2.1", "", false};
  EXPECT_TRUE(refusalOf(requestOf("GET /", {{"Host", "localhost:8080"}}), elsewhere));
}

TEST(PageHistory, KeepsTheEndsOfWhatStaysTheSameAndForgetsTheOldest) {
  CHistory history(4);
  for (const int time : {1, 2, 3, 4}) history.add({time, 7, 0});
  for (const int time : {5, 6}) history.add({time, std::nan(""), kNoAnswer});
  history.add({7, 8, 0});
  std::vector<std::int64_t> times;
  for (const Sample& sample : history.all()) times.push_back(sample.time);
  EXPECT_THAT(times, ElementsAre(4, 5, 6, 7)) << "1 is forgotten, 2 and 3 are between the ends";
  EXPECT_EQ(history.newest(1).front().value, 8);
}

TEST(PageHistory, AllOfThemHaveABound) {
  for (const std::size_t points : {1U, 24U, 2000U, 20000U})
    EXPECT_LE(samplesPerPoint(points) * points * sizeof(Sample), std::size_t{64} << 20U) << points;
  EXPECT_GE(samplesPerPoint(10000000), kTrendSamples);
}

TEST(PageFeed, ReachesEachViewerAndLetsGoWhoFallsBehind) {
  CFeed feed("server");
  std::uint64_t quick = feed.next();
  std::uint64_t slow = feed.next();
  std::vector<Event> events;
  const auto soon = [] { return std::chrono::steady_clock::now() + std::chrono::milliseconds(1); };
  EXPECT_EQ(feed.wait(quick, events, soon()), CFeed::Outcome::kTime);
  feed.publish("values", "{}");
  ASSERT_EQ(feed.wait(quick, events, soon()), CFeed::Outcome::kEvents);
  EXPECT_EQ(*events.at(0), "id: server-1\nevent: values\ndata: {}\n\n");
  for (int each = 0; each < 100; ++each) feed.publish("values", "{}");
  EXPECT_EQ(feed.wait(slow, events, soon()), CFeed::Outcome::kEnd);

  std::uint64_t waiting = feed.next();
  std::thread closer([&] { feed.close(); });
  EXPECT_EQ(feed.wait(waiting, events, std::chrono::steady_clock::now() + std::chrono::minutes(1)),
            CFeed::Outcome::kEnd);
  closer.join();
}

TEST(PageGate, IsFullUntilSomebodyLeaves) {
  CGate gate(1);
  auto inside = gate.enter();
  EXPECT_TRUE(inside);
  EXPECT_FALSE(gate.enter());
  inside.reset();
  EXPECT_TRUE(gate.enter());
}

class PageBoard : public ::testing::Test {
 protected:
  static plant::Link link() {
    plant::Link link;
    link.linkId = 1;
    plant::Point point;
    plant::setName(point, "<b>Temp</b>");
    point.objectType = 2;
    point.propId = 85;
    plant::setDataType(point, "REAL");
    link.points = {point};
    return link;
  }
  bool take(std::optional<std::int32_t> code, std::vector<short> words, std::int64_t time) {
    const std::vector<Access> accesses = {{board().link().points[0], CRegister(), std::move(words), code}};
    return !board().take(resultsOf(accesses, readResult), 0, time).empty();
  }
  CBoard& board() { return *boards_[0]; }
  std::string values() { return valuesJson(board(), {0}, 9); }

  Boards boards_ = [] {
    Boards boards;
    boards.push_back(std::make_unique<CBoard>(link(), 0, 100));
    return boards;
  }();
};

TEST_F(PageBoard, TellsOnlyWhatChanges) {
  EXPECT_TRUE(take(0, {16812, 0}, 1));
  EXPECT_FALSE(take(0, {16812, 0}, 2)) << "read again, and the same";
  EXPECT_EQ(values(), R"({"time":9,"values":[[0,21.5,"21.5",0,"good"]]})");
  EXPECT_TRUE(take(kNoAnswer, {}, 3));
  EXPECT_FALSE(take(kNoAnswer, {}, 4));
  EXPECT_EQ(values(), R"({"time":9,"values":[[0,21.5,"21.5",-1,"old"]]})") << "the last value seen";
  EXPECT_EQ(board().state(0).time, 2);
  EXPECT_TRUE(take(25, {}, 5));
  EXPECT_EQ(values(), R"({"time":9,"values":[[0,null,"",25,"failed"]]})");
  EXPECT_TRUE(take(0, {16812, 0}, 6));
  EXPECT_EQ(errorsJson(board().errors(0)), R"([{"time":5,"code":25,"words":"the device flags a fault"},)"
                                           R"({"time":3,"code":-1,"words":"no answer from the helper"}])");
  EXPECT_EQ(historyJson(board().history(0)),
            R"({"from":1,"samples":[[1,21.5],[2,21.5],[3,null],[4,null],[5,null],[6,21.5]]})");
  EXPECT_THAT(historyCsv(board().history(0)), HasSubstr("\r\n1970-01-01T00:00:00.002Z,21.5,0\r\n"));
  EXPECT_THAT(historyCsv(board().history(0)), HasSubstr("\r\n1970-01-01T00:00:00.003Z,,-1\r\n"));
}

TEST_F(PageBoard, NullOfAPriorityIsAnAnswerAndBrokenTextsAreJson) {
  EXPECT_TRUE(take(22, {}, 1));
  EXPECT_EQ(values(), R"({"time":9,"values":[[0,null,"",22,"good"]]})");
  EXPECT_THAT(pointsJson(boards_, false), HasSubstr(R"("name":"<b>Temp</b>","object":"analog-value,0")"));
  EXPECT_THAT(pointsJson(boards_, false), HasSubstr(R"("writable":false,"releasable":false)"));
  EXPECT_THAT(pointsJson(boards_, true), HasSubstr(R"("writable":true,"releasable":true,"priority":8)"));
  EXPECT_EQ(jsonText({{"name", "\xff\"\n"}}), "{\"name\":\"\xEF\xBF\xBD\\\"\\n\"}");
  EXPECT_TRUE(board().setState(LinkState::kLost, kNoAnswer, "gone"));
  EXPECT_FALSE(board().setState(LinkState::kLost, kNoAnswer, "gone"));
  EXPECT_THAT(linksJson(boards_), HasSubstr(R"("state":"lost","code":-1,"words":"gone")"));
}

}  // namespace
}  // namespace tool

// A running transfer server on an ephemeral port with a recording file service over a temporary
// folder, and a recording notification observer.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "network/http_file_service.h"
#include "network/http_notifications.h"
#include "network/http_server.h"
#include "network/http_test_client.h"
#include "platform/core/runloop.h"
#include "support/paths.h"

namespace velk::test {

// Offers the names of `names`; paths are home/name; records every other call.
class RecordingFileService : public HTTPFileService {
 public:
  explicit RecordingFileService(std::string home) : home_(std::move(home)) {}

  std::vector<std::string> names;
  std::vector<std::string> path_requests;
  std::vector<std::string> deleted;
  struct Upload {
    std::optional<std::string> name;
    std::optional<std::string> temporary_path;
    std::string bytes;  // the temporary file's bytes when it was handed over
  };
  std::vector<Upload> uploads;

  int numberOfFiles() override { return int(names.size()); }
  std::string fileNameAtIndex(int index) override { return names.at(size_t(index)); }
  std::string filePathForFileName(const std::string& name) override {
    path_requests.push_back(name);
    return home_ + "/" + name;
  }
  // The outcome every upload is answered with at once; with hold_outcomes the calls to make
  // later are kept in held instead.
  UploadResult outcome{UploadOutcome::Stored, {}};
  bool hold_outcomes = false;
  std::vector<UploadDone> held;
  void newFileDidUpload(const std::optional<std::string>& name,
                        const std::optional<std::string>& temporary_path, UploadDone done) override {
    uploads.push_back({name, temporary_path, temporary_path ? readFile(*temporary_path) : ""});
    if (hold_outcomes)
      held.push_back(std::move(done));
    else
      done(outcome);
  }
  void fileShouldDelete(const std::string& name) override { deleted.push_back(name); }

 private:
  std::string home_;
};

class RecordingObserver : public HTTPNotificationObserver {
 public:
  RecordingObserver() { HTTPNotificationCenter::defaultCenter().addObserver(this); }
  ~RecordingObserver() override { HTTPNotificationCenter::defaultCenter().removeObserver(this); }
  void httpNotification(const std::string& name, const std::string& object) override {
    events.emplace_back(name, object);
  }
  std::vector<std::pair<std::string, std::string>> events;
};

class HTTPServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server = std::make_unique<HTTPServer>();
    server->setFileService(&service);
    server->setDocumentRoot(docroot_dir.path());
    server->setTemporaryDirectory(temp_dir.path());
    std::string error;
    ASSERT_TRUE(server->start(&error)) << error;
    ASSERT_NE(server->port(), 0);
  }
  void TearDown() override { server.reset(); }

  // Writes a file into the served home folder.
  std::string putHomeFile(const std::string& name, const std::string& bytes) {
    writeFile(home_dir / name, bytes);
    return home_dir / name;
  }
  std::unique_ptr<RawClient> connect() {
    return std::make_unique<RawClient>(loop.loop(), server->port());
  }
  // One request on a fresh connection.
  HTTPReply request(const std::string& bytes, bool head_only = false) {
    auto client = connect();
    client->send(bytes);
    return client->readReply(head_only);
  }
  // Files left in the upload folder.
  std::vector<std::string> temporaryFiles() const;
  // Waits until the server holds no connection (the peer's close has been seen).
  bool connectionsDrained(int timeout_ms = 5000) {
    return loop->runUntil([&] { return server->numberOfHTTPConnections() == 0; }, timeout_ms);
  }

  platform::ScopedMainLoop loop;
  TempDir home_dir;
  TempDir docroot_dir;
  TempDir temp_dir;
  RecordingFileService service{home_dir.path()};
  std::unique_ptr<HTTPServer> server;
};

inline std::vector<std::string> HTTPServerTest::temporaryFiles() const {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(temp_dir.path(), ec))
    out.push_back(entry.path().filename().string());
  return out;
}

}  // namespace velk::test

// A blocking FTP client over raw sockets for tests. It does not pump the main loop: run it on a
// worker thread with whilePumping() (http_test_client.h). Every read gives up after 20 s.
#pragma once

#include <cstdint>
#include <string>

namespace velk::test {

class FtpTestClient {
 public:
  // Connects to 127.0.0.1:port and reads the greeting (greeting()).
  explicit FtpTestClient(uint16_t port);
  ~FtpTestClient();
  FtpTestClient(const FtpTestClient&) = delete;
  FtpTestClient& operator=(const FtpTestClient&) = delete;

  bool connected() const { return control_ >= 0; }
  const std::string& greeting() const { return greeting_; }

  // Sends the bytes as they are (no line end added).
  bool sendRaw(const std::string& bytes);
  // Sends "line\r\n" and answers the whole reply: its lines joined with "\n", without line ends
  // ("" when the connection closed or timed out first).
  std::string command(const std::string& line);
  // One whole reply (a multi-line reply ends at "ddd " with its first line's code).
  std::string readReply();
  // True when the server closes the control connection within the time.
  bool closedWithin(int timeout_ms);
  // Everything the server still sends until it closes the control connection ("" when it says
  // nothing more); gives up after 20 s.
  std::string restUntilClosed();
  // The control socket (for tests that drive it themselves).
  int controlSocket() const { return control_; }
  // Closes the control connection at once.
  void close();

  // ---- data connections: each answers a connected socket, or -1 ----
  // Sends PASV (or EPSV) and connects to the port the reply names.
  int openPassive(bool extended = false);
  // Listens on 127.0.0.1, sends PORT, EPRT or LPRT ("PORT", "EPRT", "LPRT") naming it, and
  // returns the listening socket; acceptData() takes the server's connection.
  int listenActive(const std::string& mode, std::string* reply = nullptr);
  static int acceptData(int listener);

  // Everything until the peer closes; closes the socket.
  static std::string readAll(int fd);
  // Writes the bytes and closes the socket.
  static bool writeAll(int fd, const std::string& bytes);

 private:
  bool readLine(std::string& line);

  int control_ = -1;
  std::string pending_;
  std::string greeting_;
};

// A raw connection to 127.0.0.1:port (for data ports); -1 when it fails.
int connectLoopback(uint16_t port);

}  // namespace velk::test

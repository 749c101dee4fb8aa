#include "notification.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "basic_credentials.h"
#include "fake_host.h"

namespace {

using Behaviour = std::function<DWORD(HTTP_FILTER_CONTEXT*, HTTP_FILTER_AUTHENT*)>;

// What each of the two fake filters does when called, and the calls they got.
Behaviour gBehaviour[2];
std::vector<std::string> gCalls;

DWORD WINAPI firstFilter(HTTP_FILTER_CONTEXT* context, DWORD type, LPVOID data) {
  auto* authent = static_cast<HTTP_FILTER_AUTHENT*>(data);
  gCalls.push_back(std::string("first:") + authent->pszUser + ":" + authent->pszPassword);
  EXPECT_EQ(type, static_cast<DWORD>(SF_NOTIFY_AUTHENTICATION));
  return gBehaviour[0](context, authent);
}

DWORD WINAPI secondFilter(HTTP_FILTER_CONTEXT* context, DWORD, LPVOID data) {
  auto* authent = static_cast<HTTP_FILTER_AUTHENT*>(data);
  gCalls.push_back(std::string("second:") + authent->pszUser + ":" + authent->pszPassword);
  return gBehaviour[1](context, authent);
}

IsapiFilter makeFilter(PFN_HTTPFILTERPROC proc, DWORD flags) {
  IsapiFilter filter{};
  filter.path = const_cast<char*>("/filters/fake.so");
  filter.httpFilterProc = proc;
  filter.flags = flags;
  return filter;
}

constexpr DWORD kAuthentication = SF_NOTIFY_AUTHENTICATION;

DWORD setCredentials(HTTP_FILTER_AUTHENT* authent, const char* user, const char* password,
                     DWORD status) {
  std::strcpy(authent->pszUser, user);
  std::strcpy(authent->pszPassword, password);
  return status;
}

Behaviour next() {
  return [](HTTP_FILTER_CONTEXT*, HTTP_FILTER_AUTHENT*) -> DWORD {
    return SF_STATUS_REQ_NEXT_NOTIFICATION;
  };
}

Behaviour fail(DWORD lastError) {
  return [lastError](HTTP_FILTER_CONTEXT*, HTTP_FILTER_AUTHENT*) -> DWORD {
    SetLastError(lastError);
    return SF_STATUS_REQ_ERROR;
  };
}

class NotificationTest : public testing::Test {
 protected:
  void SetUp() override {
    gCalls.clear();
    gBehaviour[0] = next();
    gBehaviour[1] = next();
  }

  Notification notify(const char* authorization, DWORD firstFlags = kAuthentication,
                      DWORD secondFlags = kAuthentication, int securePort = 0) {
    first_ = makeFilter(firstFilter, firstFlags);
    second_ = makeFilter(secondFilter, secondFlags);
    const IsapiFilter* filters[] = {&first_, &second_};
    Notification result;
    notifyFilters(&FakeRequest::host, &request_, authorization, filters, 2, securePort, &result);
    return result;
  }

  FakeRequest request_;
  IsapiFilter first_{};
  IsapiFilter second_{};
};

// "Basic " + base64("john:secret")
constexpr const char* kJohn = "Basic am9objpzZWNyZXQ=";

TEST_F(NotificationTest, UntouchedCredentialsGoOnUnreplaced) {
  Notification result = notify(kJohn);
  EXPECT_EQ(result.status, 0);
  EXPECT_FALSE(result.replaced);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"first:john:secret", "second:john:secret"}));
}

TEST_F(NotificationTest, ReplacedCredentialsBecomeTheNewHeader) {
  gBehaviour[0] = [](HTTP_FILTER_CONTEXT*, HTTP_FILTER_AUTHENT* a) {
    return setCredentials(a, "webuser", "webpass", SF_STATUS_REQ_HANDLED_NOTIFICATION);
  };
  Notification result = notify(kJohn);
  EXPECT_EQ(result.status, 0);
  ASSERT_TRUE(result.replaced);
  EXPECT_STREQ(result.sentUser, "john");
  EXPECT_STREQ(result.logonUser, "webuser");
  EXPECT_STREQ(result.authorization, "Basic d2VidXNlcjp3ZWJwYXNz");
  // HANDLED ends the chain.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"first:john:secret"}));
}

TEST_F(NotificationTest, ALaterFilterSeesWhatAnEarlierOneLeft) {
  gBehaviour[0] = [](HTTP_FILTER_CONTEXT*, HTTP_FILTER_AUTHENT* a) {
    return setCredentials(a, "john", "other", SF_STATUS_REQ_NEXT_NOTIFICATION);
  };
  Notification result = notify(kJohn);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"first:john:secret", "second:john:other"}));
  // Only the password changed: replaced all the same.
  ASSERT_TRUE(result.replaced);
  EXPECT_STREQ(result.sentUser, "john");
  EXPECT_STREQ(result.logonUser, "john");
  EXPECT_STREQ(result.authorization, "Basic am9objpvdGhlcg==");
}

TEST_F(NotificationTest, EmptiedCredentialsGoOnAsAnonymous) {
  gBehaviour[0] = [](HTTP_FILTER_CONTEXT*, HTTP_FILTER_AUTHENT* a) {
    return setCredentials(a, "", "", SF_STATUS_REQ_HANDLED_NOTIFICATION);
  };
  Notification result = notify(kJohn);
  EXPECT_EQ(result.status, 0);
  ASSERT_TRUE(result.replaced);
  EXPECT_EQ(result.authorization, nullptr);
  EXPECT_STREQ(result.logonUser, "");
}

TEST_F(NotificationTest, AnonymousRequestsAreNotifiedWithEmptyCredentials) {
  Notification result = notify(nullptr);
  EXPECT_EQ(result.status, 0);
  EXPECT_FALSE(result.replaced);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"first::", "second::"}));
}

TEST_F(NotificationTest, CredentialsSuppliedToAnAnonymousRequestAreReplacedOnes) {
  gBehaviour[1] = [](HTTP_FILTER_CONTEXT*, HTTP_FILTER_AUTHENT* a) {
    return setCredentials(a, "webuser", "webpass", SF_STATUS_REQ_HANDLED_NOTIFICATION);
  };
  Notification result = notify(nullptr);
  ASSERT_TRUE(result.replaced);
  EXPECT_STREQ(result.sentUser, "");
  EXPECT_STREQ(result.authorization, "Basic d2VidXNlcjp3ZWJwYXNz");
}

struct OutcomeCase {
  const char* what;
  Behaviour behaviour;
  int status;
  const char* reason;   // nullptr: none
  const char* headers;  // nullptr: none
  bool secondCalled;
};

class NotificationOutcomeTest : public NotificationTest,
                                public testing::WithParamInterface<OutcomeCase> {};

TEST_P(NotificationOutcomeTest, Outcome) {
  const OutcomeCase& c = GetParam();
  gBehaviour[0] = c.behaviour;
  Notification result = notify(kJohn);
  EXPECT_EQ(result.status, c.status) << c.what;
  EXPECT_STREQ(result.reason, c.reason) << c.what;
  EXPECT_STREQ(result.headers, c.headers) << c.what;
  EXPECT_FALSE(result.replaced) << c.what;
  EXPECT_EQ(gCalls.size(), c.secondCalled ? 2u : 1u) << c.what;
}

DWORD sendResponse(HTTP_FILTER_CONTEXT* context, const char* status, const char* headers,
                   DWORD answer) {
  context->ServerSupportFunction(context, SF_REQ_SEND_RESPONSE_HEADER, const_cast<char*>(status),
                                 reinterpret_cast<ULONG_PTR>(headers), 0);
  return answer;
}

INSTANTIATE_TEST_SUITE_P(
    Calls, NotificationOutcomeTest,
    testing::Values(OutcomeCase{"next", next(), 0, nullptr, nullptr, true},
                    OutcomeCase{"handled stops the chain",
                                [](HTTP_FILTER_CONTEXT*, HTTP_FILTER_AUTHENT*) -> DWORD {
                                  return SF_STATUS_REQ_HANDLED_NOTIFICATION;
                                },
                                0, nullptr, nullptr, false},
                    OutcomeCase{"error: file not found", fail(ERROR_FILE_NOT_FOUND), 404, nullptr,
                                nullptr, false},
                    OutcomeCase{"error: access denied", fail(ERROR_ACCESS_DENIED), 401, nullptr,
                                nullptr, false},
                    OutcomeCase{"error: anything else", fail(ERROR_INVALID_PARAMETER), 500, nullptr,
                                nullptr, false},
                    OutcomeCase{"finished without a response",
                                [](HTTP_FILTER_CONTEXT*, HTTP_FILTER_AUTHENT*) -> DWORD {
                                  SetLastError(ERROR_SUCCESS);
                                  return SF_STATUS_REQ_FINISHED;
                                },
                                500, nullptr, nullptr, false},
                    OutcomeCase{
                        "unknown status",
                        [](HTTP_FILTER_CONTEXT*, HTTP_FILTER_AUTHENT*) -> DWORD { return 0x4242; },
                        500, nullptr, nullptr, false},
                    // The response a filter asks for ends the request, whatever it answers.
                    OutcomeCase{"requested response with next",
                                [](HTTP_FILTER_CONTEXT* c, HTTP_FILTER_AUTHENT*) {
                                  return sendResponse(c, "401 Access Denied", "X-Why: expired\r\n",
                                                      SF_STATUS_REQ_NEXT_NOTIFICATION);
                                },
                                401, "Access Denied", "X-Why: expired\r\n", false},
                    OutcomeCase{"requested response with error and another last error",
                                [](HTTP_FILTER_CONTEXT* c, HTTP_FILTER_AUTHENT*) {
                                  SetLastError(ERROR_FILE_NOT_FOUND);
                                  return sendResponse(c, "503", nullptr, SF_STATUS_REQ_ERROR);
                                },
                                503, nullptr, nullptr, false},
                    // Headers that do not pass are dropped; the status stands.
                    OutcomeCase{"requested response with framing headers",
                                [](HTTP_FILTER_CONTEXT* c, HTTP_FILTER_AUTHENT*) {
                                  return sendResponse(c, "403 Go away", "Content-Length: 0\r\n",
                                                      SF_STATUS_REQ_ERROR);
                                },
                                403, "Go away", nullptr, false},
                    // A success or a redirect is not a refusal: ignored.
                    OutcomeCase{"requested success",
                                [](HTTP_FILTER_CONTEXT* c, HTTP_FILTER_AUTHENT*) {
                                  return sendResponse(c, "302 Found", "Location: /x\r\n",
                                                      SF_STATUS_REQ_NEXT_NOTIFICATION);
                                },
                                0, nullptr, nullptr, true},
                    OutcomeCase{"user name without its zero",
                                [](HTTP_FILTER_CONTEXT*, HTTP_FILTER_AUTHENT* a) -> DWORD {
                                  std::memset(a->pszUser, 'x', a->cbUserBuff);
                                  return SF_STATUS_REQ_HANDLED_NOTIFICATION;
                                },
                                500, nullptr, nullptr, false},
                    OutcomeCase{"password without its zero",
                                [](HTTP_FILTER_CONTEXT*, HTTP_FILTER_AUTHENT* a) -> DWORD {
                                  std::memset(a->pszPassword, 'x', a->cbPasswordBuff);
                                  return SF_STATUS_REQ_NEXT_NOTIFICATION;
                                },
                                500, nullptr, nullptr, false}));

TEST_F(NotificationTest, ANameWithAColonCannotBeCarried) {
  gBehaviour[0] = [](HTTP_FILTER_CONTEXT*, HTTP_FILTER_AUTHENT* a) {
    return setCredentials(a, "we:b", "pass", SF_STATUS_REQ_HANDLED_NOTIFICATION);
  };
  Notification result = notify(kJohn);
  EXPECT_EQ(result.status, 500);
  EXPECT_TRUE(result.unusableCredentials);
  EXPECT_FALSE(result.replaced);
}

TEST_F(NotificationTest, UnusableCredentialsReachNoFilter) {
  struct Case {
    const char* header;
    int status;
  };
  // A user name of 300 bytes: longer than the filter's buffer.
  const std::string user(300, 'u');
  std::vector<char> tooLong(encodedBasicCredentialsSize(user.size(), 1));
  ASSERT_NE(encodeBasicCredentials(user.c_str(), "p", tooLong.data(), tooLong.size()), 0u);
  for (const Case& c :
       {Case{"Basic !!!", 400}, Case{"Basic bm9jb2xvbg==", 400}, Case{tooLong.data(), 401}}) {
    gCalls.clear();
    Notification result = notify(c.header);
    EXPECT_EQ(result.status, c.status) << c.header;
    EXPECT_TRUE(gCalls.empty()) << c.header;
  }
}

TEST_F(NotificationTest, FiltersRunOnlyForThePortsTheyAskedFor) {
  struct Case {
    DWORD firstFlags;
    int securePort;
    size_t calls;
  };
  for (const Case& c : {Case{0, 0, 1}, Case{kAuthentication | SF_NOTIFY_SECURE_PORT, 0, 1},
                        Case{kAuthentication | SF_NOTIFY_SECURE_PORT, 1, 2},
                        Case{kAuthentication | SF_NOTIFY_NONSECURE_PORT, 0, 2},
                        Case{kAuthentication | SF_NOTIFY_NONSECURE_PORT, 1, 1}}) {
    gCalls.clear();
    notify(kJohn, c.firstFlags, kAuthentication, c.securePort);
    EXPECT_EQ(gCalls.size(), c.calls) << std::hex << c.firstFlags << " secure " << c.securePort;
  }
}

TEST_F(NotificationTest, ContextCallbacksReachTheHost) {
  gBehaviour[0] = [](HTTP_FILTER_CONTEXT* c, HTTP_FILTER_AUTHENT*) -> DWORD {
    EXPECT_TRUE(c->ServerSupportFunction(c, SF_REQ_REPORT_FAILED_LOGON, const_cast<char*>("john"),
                                         reinterpret_cast<ULONG_PTR>("account disabled"), 0));
    EXPECT_TRUE(
        c->ServerSupportFunction(c, SF_REQ_REPORT_FAILED_LOGON, const_cast<char*>("eve"), 0, 0));
    EXPECT_FALSE(c->ServerSupportFunction(c, SF_REQ_REPORT_FAILED_LOGON, nullptr, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // Every line passes or none is added.
    EXPECT_FALSE(c->AddResponseHeaders(c, const_cast<char*>("X-A: 1\r\nBad Name: 2\r\n"), 0));
    EXPECT_TRUE(c->AddResponseHeaders(c, const_cast<char*>("X-A: 1\r\nX-B:  2 \r\n"), 0));
    char buffer[32];
    DWORD size = sizeof(buffer);
    EXPECT_TRUE(c->GetServerVariable(c, const_cast<char*>("SERVER_NAME"), buffer, &size));
    EXPECT_STREQ(buffer, "www.example.com");
    EXPECT_EQ(size, 16u);
    size = sizeof(buffer);
    EXPECT_FALSE(c->GetServerVariable(c, const_cast<char*>("NO_SUCH"), buffer, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
    EXPECT_NE(c->AllocMem(c, 64, 0), nullptr);
    DWORD bytes = 1;
    EXPECT_FALSE(c->WriteClient(c, buffer, &bytes, 0));
    return SF_STATUS_REQ_NEXT_NOTIFICATION;
  };
  request_.facts[kIsapiServerName] = "www.example.com";
  Notification result = notify(kJohn);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(request_.failedLogons, (std::vector<std::string>{"john|account disabled", "eve|-"}));
  EXPECT_EQ(request_.responseHeaders,
            (std::vector<std::pair<std::string, std::string>>{{"X-A", "1"}, {"X-B", "2"}}));
}

}  // namespace

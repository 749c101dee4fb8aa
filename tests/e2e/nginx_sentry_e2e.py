#!/usr/bin/env python3
"""End-to-end tests of the filter sentry in nginx through ngx_http_isapi_filter_module: a real
nginx with two workers on loopback, a program run by fcgiwrap through the package's FastCGI
snippet, a proxied backend, nginx's auth_basic, auth_request and auth_pam, reloads, git over
smart HTTP and curl over HTTP/2 with TLS. The cases that are the same under Apache are
sentry_e2e's own, run here on nginx.

Usage: nginx_sentry_e2e.py --module ngx_http_isapi_filter_module.so --filter sentry.so
                           --work DIR [--preload LIBASAN]
"""

import sys

sys.dont_write_bytecode = True  # keep the source tree free of caches

import concurrent.futures
import glob
import http.server
import os
import subprocess
import threading
import time

import e2e_support as e2e
from e2e_support import basic, eventually, expect, expect_equal

import gatekeeper_state as state
import nginx_config as conf
import sentry_e2e
from apache_process import free_port
from nginx_process import NginxProcess, ReloadError, test_config

REALM = sentry_e2e.REALM
# The server's own accounts: "stale" has another password in the account database than here,
# so that nginx refuses the credentials the filter puts in place.
SERVER_ACCOUNTS = {**sentry_e2e.SERVER_ACCOUNTS, "stale": "newpass"}
NT_ACCOUNTS = {"webuser": "webpass", "stale": "oldpass"}
STAFF = {**sentry_e2e.STAFF, "tom": {"Password": "tompw", "MapTo": "stale"}}
# Where the package's snippet serves a program; the identity program is installed under the
# programs' names there.
WHOAMI = "/gatekeeper/rekey"
OPEN_WHOAMI = "/gatekeeper/overseer"
# It prints the environment it was started with as the programs read it: of two variables of
# one name (fcgiwrap hands on both where nginx sends a parameter twice), getenv() gives the
# first. (A shell would keep the last.)
IDENTITY = """#!/usr/bin/python3
import sys
seen = set()
sys.stdout.write("Content-Type: text/plain\\r\\n\\r\\n")
with open("/proc/self/environ", "rb") as f:
    for entry in f.read().split(b"\\0"):
        name, equals, value = entry.partition(b"=")
        if equals and name not in seen:
            seen.add(name)
            sys.stdout.write(entry.decode("latin-1") + "\\n")
"""
# Names of a site on the bound port that no binding covers, and of a site bound by its first
# name only.
ELSEWHERE = "elsewhere.test"
BOUND, ALIAS = "bound.test", "alias.test"
# Headers the proxied backend is given, from the module's variables.
PROXY_HEADERS = ["proxy_set_header X-Auth-User $isapi_auth_user;",
                 "proxy_set_header X-Logon-User $isapi_logon_user;",
                 "proxy_set_header X-Logon-Replaced $isapi_logon_replaced;"]
MISSING_LIBRARY = "/nonexistent/sentry.so"
# A library without the filter's exports.
NOT_A_FILTER = "/lib/x86_64-linux-gnu/libz.so.1"


# The PAM service of nginx's auth_pam: a program that pam_exec runs checks the accounts the
# authorization server of auth_request knows, by name and password.
PAM_SERVICES = "/etc/pam.d"
PAM_CHECK = """#!/usr/bin/python3
import os
import sys
ACCOUNTS = {"webuser": "webpass", "alice": "alicepw"}
password = sys.stdin.buffer.read().split(b"\\0")[0].decode("latin-1")
sys.exit(0 if ACCOUNTS.get(os.environ.get("PAM_USER")) == password else 1)
"""
# The accounts that the authorization server of auth_request lets in.
AUTH_REQUEST_ACCOUNTS = {basic("webuser", "webpass"), basic("alice", "alicepw")}
NGINX_AUTH_FILTER = "/etc/fail2ban/filter.d/nginx-http-auth.conf"


class EchoHandler(http.server.BaseHTTPRequestHandler):
    """The proxied backend: answers with the request's headers, one name=value a line; below
    /auth, the authorization server of auth_request: 200 for the accounts it knows, else 401."""

    def do_GET(self):
        if self.path.startswith("/auth"):
            known = self.headers.get("Authorization") in AUTH_REQUEST_ACCOUNTS
            self.send_response(200 if known else 401)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = "".join(f"{name.lower()}={value}\n" for name, value in self.headers.items())
        body = body.encode("latin-1")
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class Deployment:
    """The state directory, the database, the backends and the nginx configuration of one run."""

    def __init__(self, args, work):
        self.run_user = conf.unprivileged_user()
        self.root = conf.state_directory(os.path.join(work, "nginx-sentry"), self.run_user)
        self.site_port, self.plain_port, self.missing_port, self.tls_port = (
            free_port(), free_port(), free_port(), free_port())
        self.database = os.path.join(self.root, "accounts.cfg")
        self.backups = os.path.join(self.root, "backups")
        self.events = os.path.join(self.root, "events.log")
        self.registry = os.path.join(self.root, "registry")
        self.filter = os.path.abspath(args.filter)
        os.makedirs(self.backups)
        state.write_settings(self.registry, self.database, self.backups)
        self.write_database(STAFF)

        docs = os.path.join(self.root, "htdocs")
        e2e.write_file(os.path.join(docs, "index.html"), "<p>site</p>\n")
        for name in sentry_e2e.ACCOUNT_FILES:
            e2e.write_file(os.path.join(docs, name), "(string)Password=secret\n")
        programs = os.path.join(self.root, "programs")
        for name in ("overseer", "steward", "rekey"):
            e2e.write_file(os.path.join(programs, name), IDENTITY, 0o755)
        self.repositories = os.path.join(self.root, "git")
        self.make_repository()
        passwords = os.path.join(self.root, "passwords")
        conf.write_password_file(passwords, SERVER_ACCOUNTS)
        self.echo = http.server.ThreadingHTTPServer(("127.0.0.1", 0), EchoHandler)
        echo = f"http://127.0.0.1:{self.echo.server_address[1]}"

        self.server = conf.Server(os.path.join(self.root, "nginx"), os.path.abspath(args.module),
                                  passwords, [], run_user=self.run_user,
                                  pass_env=["GATEKEEPER_REGISTRY"],
                                  program_env={"GATEKEEPER_REGISTRY": self.registry},
                                  directives=["add_header X-Worker $pid always;"])
        locations = [
            conf.Location("/", require_user=True),
            conf.Location(f"= {OPEN_WHOAMI}", program_dir=programs),
            conf.Location("/gatekeeper/", require_user=True, program_dir=programs),
            conf.Location("/proxied/", require_user=True, proxy_pass=echo,
                          directives=PROXY_HEADERS),
            conf.Location("/open-proxied/", proxy_pass=echo, directives=PROXY_HEADERS),
            conf.Location("/refused/", require_user=True,
                          error_pages={401: "/error-page", 404: "/error-page"}),
            conf.Location("= /error-page", proxy_pass=echo + "/error-page"),
            conf.Location("/requested/", proxy_pass=echo, directives=["auth_request /auth-check;"]),
            conf.Location("= /auth-check", proxy_pass=echo + "/auth",
                          directives=["internal;", "proxy_pass_request_body off;",
                                      'proxy_set_header Content-Length "";']),
            conf.Location("/git/", require_user=True, directives=self.git_directives())]
        # auth_pam needs a service in the system's PAM directory: root's to write.
        self.pam_service = None
        if os.geteuid() == 0:
            self.pam_service = f"kestrel-gatekeeper-e2e-{os.getpid()}"
            check = os.path.join(self.root, "pam-check")
            e2e.write_file(check, PAM_CHECK, 0o755)
            e2e.write_file(os.path.join(PAM_SERVICES, self.pam_service),
                           f"auth required pam_exec.so expose_authtok quiet {check}\n"
                           "account required pam_permit.so\n")
            self.server.system_modules.append("ngx_http_auth_pam_module.so")
            locations.append(conf.Location("/pam/", proxy_pass=echo, directives=[
                f'auth_pam "{REALM}";', f'auth_pam_service_name "{self.pam_service}";',
                *PROXY_HEADERS]))
        self.server.sites = [
            conf.Site(port, docs, REALM, [self.filter], list(locations))
            for port in (self.site_port, self.plain_port, self.missing_port)]
        self.server.sites += [
            conf.Site(self.site_port, docs, REALM, [self.filter], list(locations),
                      server_names=[ELSEWHERE]),
            conf.Site(self.site_port, docs, REALM, [self.filter], list(locations),
                      server_names=[BOUND, ALIAS]),
            conf.Site(self.tls_port, docs, REALM, [self.filter], list(locations),
                      tls=self.make_certificate())]
        os.makedirs(self.server.root)
        conf.write(self.server)
        conf.give_to_run_user(self.root, self.run_user)
        self.nginx = NginxProcess(self.server,
                                  env=dict(os.environ, GATEKEEPER_REGISTRY=self.registry),
                                  preload=args.preload)

    def write_database(self, staff):
        bindings = {}
        for host in ("localhost", "127.0.0.1"):
            for port in (self.site_port, self.tls_port):
                bindings[state.binding_key(host, port)] = "Staff"
            bindings[state.binding_key(host, self.missing_port)] = "Gone"
        bindings[state.binding_key(BOUND, self.site_port)] = "Staff"
        text = state.database_text({"log": self.events}, bindings, {"Staff": staff}, NT_ACCOUNTS)
        state.write_database(self.database, text)

    def save_database(self, staff):
        """Writes the database as a program's save does: a last-write time later than before."""
        self.write_database(staff)
        later = time.time() + 2
        os.utime(self.database, (later, later))

    def make_certificate(self):
        cert, key = os.path.join(self.root, "tls.crt"), os.path.join(self.root, "tls.key")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=localhost", "-keyout", key, "-out", cert],
                       check=True, capture_output=True, timeout=120)
        return cert, key

    def make_repository(self):
        seed = os.path.join(self.root, "seed")
        git(["init", "-q", "-b", "main", seed])
        e2e.write_file(os.path.join(seed, "README"), "first\n")
        git(["-C", seed, "add", "README"])
        git(["-C", seed, "commit", "-q", "-m", "first"])
        git(["clone", "-q", "--bare", seed, os.path.join(self.repositories, "project.git")])

    def git_directives(self):
        """git-http-backend through fcgiwrap; pushes are let in for the account nginx
        authenticated (REMOTE_USER)."""
        return ["client_max_body_size 0;",
                "include fastcgi_params;",
                "fastcgi_split_path_info ^(/git)(/.*)$;",
                "fastcgi_param SCRIPT_FILENAME /usr/lib/git-core/git-http-backend;",
                f'fastcgi_param GIT_PROJECT_ROOT "{self.repositories}";',
                "fastcgi_param GIT_HTTP_EXPORT_ALL 1;",
                "fastcgi_param PATH_INFO $fastcgi_path_info;",
                "fastcgi_param REMOTE_USER $isapi_logon_user;",
                f"fastcgi_pass unix:{self.server.fcgiwrap_socket};"]

    def error_log_lines(self):
        return e2e.lines_of(self.server.error_log)

    def event_lines(self):
        return [line for line in e2e.lines_of(self.events, "latin-1") if line]

    def event_ids(self):
        return [int(line.split(",", 1)[0]) for line in self.event_lines()]


def git(arguments, check=True, env=None):
    environment = dict(os.environ, GIT_TERMINAL_PROMPT="0", GIT_CONFIG_NOSYSTEM="1",
                       GIT_AUTHOR_NAME="Test", GIT_AUTHOR_EMAIL="test@example.test",
                       GIT_COMMITTER_NAME="Test", GIT_COMMITTER_EMAIL="test@example.test",
                       **(env or {}))
    return subprocess.run(["git", *arguments], capture_output=True, text=True, timeout=60,
                          check=check, env=environment)


class NginxSentryTests(sentry_e2e.SentryTests):
    """sentry_e2e's cases on nginx, and those of nginx's own."""

    def __init__(self, deployment):
        super().__init__(deployment, "workers")  # several processes, each with its filter
        self.tls = f"https://127.0.0.1:{deployment.tls_port}"

    def get(self, url, user=None, password=None, **options):
        # The identity program is served where the package's snippet serves the programs.
        return super().get(url.replace("/cgi-bin/whoami", WHOAMI), user, password, **options)

    def refused_users_get_a_challenge(self):
        """As under Apache; the realm is the site's name (nginx keeps auth_basic's to itself)."""
        for user, password in (("john", "wrong"), ("guest", "guest"), ("old", "old"),
                               ("stranger", "x")):
            r = self.get(self.site + "/", user, password)
            expect_equal((401, "Access Denied"), (r.status, r.reason), user)
            expect_equal('Basic realm="localhost"', r.header("WWW-Authenticate"), user)
        r = self.get(self.site + "/", "john", "x", headers=[f"Host: {ALIAS}"])
        expect_equal(f'Basic realm="{BOUND}"', r.header("WWW-Authenticate"), "another site")

    def filtered_sites_without_a_binding_are_named_at_start(self):
        """Each worker starts its filter: one warning per worker for each filtered site that
        no binding covers, naming the binding it needs; none for the bound sites."""
        warnings = [line for line in self.d.error_log_lines() if "no binding covers" in line]
        for site, key in ((f"localhost:{self.d.plain_port}", f"localhost|{self.d.plain_port}"),
                          (f"{ELSEWHERE}:{self.d.site_port}", f"{ELSEWHERE}|{self.d.site_port}")):
            named = [line for line in warnings if f" {site} " in line]
            expect_equal(self.d.server.workers, len(named), f"warnings for {site}: {warnings}")
            expect(all(key in line and self.d.database in line for line in named), named)
        expect_equal(2 * self.d.server.workers, len(warnings), f"warnings {warnings}")

    def on_every_worker(self, request, check, attempts=400):
        """Sends request() until each of nginx's workers has answered it (new connections
        spread over them), passing every response to check; raises when a worker answers
        none of attempts."""
        workers = set(self.d.nginx.workers())
        seen = set()
        for _ in range(attempts):
            r = request()
            check(r)
            seen.add(int(r.header("X-Worker")))
            if workers <= seen:
                return
        raise AssertionError(f"workers {sorted(workers - seen)} answered none of {attempts} "
                             "requests")

    # --- what backends are told ------------------------------------------------------------

    def fastcgi_program_sees_the_identity_as_under_apache(self):
        cases = (  # user, password, path: AUTH_USER, LOGON_USER, REMOTE_USER, replaced, type
            ("john", "secret", WHOAMI, ("john", "webuser", "webuser", "1", "Basic")),
            ("alice", "alicepw", WHOAMI, ("alice", "alice", "alice", "(unset)", "Basic")),
            (None, None, OPEN_WHOAMI, ("(unset)", "(unset)", "(unset)", "(unset)", "(unset)")))
        for user, password, path, expected in cases:
            r = self.get(self.site + path, user, password)
            expect_equal(200, r.status, f"{user} on {path}")
            cgi = r.cgi()
            if user is None and cgi.get("REMOTE_USER") == "":
                # Debian's fastcgi_params sends nginx's empty $remote_user: empty, not unset.
                del cgi["REMOTE_USER"]
            names = ("AUTH_USER", "LOGON_USER", "REMOTE_USER", "LOGON_REPLACED_BY_FILTER",
                     "AUTH_TYPE")
            expect_equal(expected, tuple(cgi.get(name, "(unset)") for name in names),
                         f"identity of {user}")
            expect_equal("(unset)", cgi.get("HTTP_AUTHORIZATION", "(unset)"),
                         f"credentials of {user}")
            expect_equal(path, cgi.get("SCRIPT_NAME"), "the program's own path")
            expect("webpass" not in r.text, f"the server account's password for {user}")

    def site_is_named_by_the_server_block_not_the_host(self):
        """The filter and the programs name the site by the server block's first name and the
        port the request came in on, whatever name the client sent."""
        for host in ("127.0.0.1", "LOCALHOST", f"localhost:{self.d.plain_port}"):
            r = self.get(self.site + WHOAMI, "john", "secret", headers=[f"Host: {host}"])
            expect_equal((200, "webuser"), (r.status, r.cgi().get("LOGON_USER")), host)
            expect_equal(("localhost", str(self.d.site_port)),
                         (r.cgi()["SERVER_NAME"], r.cgi()["SERVER_PORT"]), f"site as {host}")
        r = self.get(self.site + WHOAMI, "john", "secret", headers=[f"Host: {ALIAS}"])
        expect_equal((200, "webuser", BOUND),
                     (r.status, r.cgi().get("LOGON_USER"), r.cgi().get("SERVER_NAME")),
                     "bound by its first name")
        expect_equal(401, self.get(self.site + "/", "webuser", "webpass",
                                   headers=[f"Host: {ALIAS}"]).status, "server account on it")
        # Another server block of the bound port, which no binding covers: the filter passes.
        r = self.get(self.site + WHOAMI, "webuser", "webpass", headers=[f"Host: {ELSEWHERE}"])
        expect_equal((200, "webuser", "(unset)"),
                     (r.status, r.cgi()["LOGON_USER"],
                      r.cgi().get("LOGON_REPLACED_BY_FILTER", "(unset)")), ELSEWHERE)
        expect_equal(401, self.get(self.site + "/", "john", "secret",
                                   headers=[f"Host: {ELSEWHERE}"]).status, "site user there")
        # The bound site's name on an unbound port binds nothing there.
        r = self.get(f"http://127.0.0.1:{self.d.plain_port}/", "john", "secret",
                     headers=[f"Host: localhost:{self.d.site_port}"])
        expect_equal(401, r.status, "the bound site's Host on another port")

    def proxied_backend_sees_the_clients_credentials(self):
        for user, password, expected in (
                ("john", "secret", ("john", "webuser", "1")),
                ("alice", "alicepw", ("alice", "alice", "(unset)"))):
            r = self.get(self.site + "/proxied/", user, password)
            expect_equal(200, r.status, user)
            seen = r.cgi()
            expect_equal(basic(user, password), seen.get("authorization"), f"{user}'s header")
            expect_equal(expected, (seen.get("x-auth-user"), seen.get("x-logon-user"),
                                    seen.get("x-logon-replaced", "(unset)")), f"{user}'s identity")
        expect_equal(401, self.get(self.site + "/proxied/").status, "anonymous")

    def error_page_after_a_refusal_sees_the_clients_credentials(self):
        """nginx refuses the account the filter put in place (its password differs here), the
        filter refuses a wrong password, and a mapped user asks for a page that is not there:
        the error page is given the client's own header."""
        for user, password, path, status in (("tom", "tompw", "/refused/", 401),
                                             ("john", "wrong", "/refused/", 401),
                                             ("john", "secret", "/refused/nothing", 404)):
            r = self.get(self.site + path, user, password)
            expect_equal(status, r.status, user)
            seen = r.cgi()
            expect_equal(basic(user, password), seen.get("authorization"), f"{user}'s error page")
            expect("oldpass" not in r.text and basic("stale", "oldpass") not in r.text, r.text)

    def one_connection_serves_each_request_as_its_own_user(self):
        """Requests of different users, and an anonymous one, on one kept-alive connection
        (HTTP/1.1, and HTTP/2 over TLS): each reaches the backend as itself alone, where nginx
        authenticates (/proxied/) and where nothing does (/open-proxied/)."""
        people = (("john", "secret", "webuser", "1"), (None, None, "", ""),
                  ("alice", "alicepw", "alice", ""), ("mary", "lamb", "webuser", "1"),
                  ("tom", "tompw", "stale", "1"), ("john", "secret", "webuser", "1"))
        cases = ((self.site, [], "/proxied/"), (self.site, [], "/open-proxied/"),
                 (self.tls, ["--http2", "--insecure"], "/proxied/"))
        for base, options, path in cases:
            command = ["curl", "--noproxy", "*", "--max-time", "15"]
            for number, (user, password, _, _) in enumerate(people):
                command += ["--next"] if number else []
                command += ["-sS", *options, "-o", os.path.join(self.d.root, f"answer-{number}"),
                            "-w", "%{http_code} %{num_connects}\\n", base + path]
                command += ["-u", f"{user}:{password}"] if user else []
            out = subprocess.run(command, capture_output=True, text=True, check=True,
                                 timeout=60).stdout.split()
            statuses, connects = out[0::2], out[1::2]
            expect_equal(1, sum(int(n) for n in connects), f"connections to {base}: {out}")
            for number, (user, password, logon, replaced) in enumerate(people):
                what = f"request {number} ({user}) to {base}{path}"
                if path == "/proxied/" and logon in ("", "stale"):
                    # nginx refuses no credentials, and the account the filter put in place
                    # for tom (its password differs here).
                    expect_equal("401", statuses[number], what)
                    continue
                expect_equal("200", statuses[number], what)
                with open(os.path.join(self.d.root, f"answer-{number}"), encoding="latin-1") as f:
                    seen = dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)
                sent = basic(user, password) if user else None
                expect_equal((sent, user, logon, replaced or None),
                             (seen.get("authorization"), seen.get("x-auth-user"),
                              seen.get("x-logon-user", ""), seen.get("x-logon-replaced")), what)

    def auth_request_checks_the_account_the_filter_put_in_place(self):
        """nginx's auth_request asks its server with the server account's credentials; the
        proxied content gets the client's own."""
        for user, password, status in (("john", "secret", 200), ("alice", "alicepw", 200),
                                       ("john", "wrong", 401), ("tom", "tompw", 401),
                                       (None, None, 401)):
            r = self.get(self.site + "/requested/", user, password)
            expect_equal(status, r.status, f"{user} through auth_request")
            if status == 200:
                expect_equal(basic(user, password), r.cgi().get("authorization"),
                             f"{user}'s header at the backend")

    def auth_pam_checks_the_account_the_filter_put_in_place(self):
        """nginx's auth_pam (Debian's module) hands PAM the server account's name and
        password; the proxied content gets the client's own credentials."""
        expect(self.d.pam_service, "auth_pam needs root to write a PAM service")
        for user, password, status in (("john", "secret", 200), ("alice", "alicepw", 200),
                                       ("john", "wrong", 401), ("tom", "tompw", 401),
                                       ("webuser", "webpass", 401), (None, None, 401)):
            r = self.get(self.site + "/pam/", user, password)
            expect_equal(status, r.status, f"{user} through auth_pam")
            if status == 200:
                seen = r.cgi()
                expect_equal((basic(user, password), user),
                             (seen.get("authorization"), seen.get("x-auth-user")), user)

    def failed_logons_reach_fail2ban(self):
        """Every refusal of the filter leaves one line in nginx's error log in the shape of
        auth_basic's own, which fail2ban's stock nginx-http-auth filter counts against the
        client's address."""
        before = len(self.d.error_log_lines())
        for user, password in (("john", "wrong"), ("stranger", "x"), ("guest", "guest"),
                               ('bad" user', "x")):
            expect_equal(401, self.get(self.site + "/", user, password).status, user)
        lines = self.d.error_log_lines()[before:]
        refusals = [line for line in lines if "[error]" in line and ' user "' in line]
        expect_equal(4, len(refusals), f"refusals {lines}")
        subset = os.path.join(self.d.root, "refusals.log")
        with open(subset, "w", encoding="utf-8") as f:
            f.write("\n".join(refusals) + "\n")
        out = subprocess.run(["fail2ban-regex", "-o", "<ip> <F-USER>", subset, NGINX_AUTH_FILTER],
                             capture_output=True, text=True, timeout=120).stdout.splitlines()
        expect_equal(4, len(out), f"fail2ban matches {out}")
        expect(all(line.startswith("127.0.0.1") for line in out), out)

    # --- reloads ---------------------------------------------------------------------------

    def every_worker_takes_a_saved_database_at_its_next_request(self):
        site = self.site + "/"

        def status(expected):
            return lambda r: expect_equal(expected, r.status, "status")
        self.on_every_worker(lambda: self.get(site, "mary", "lamb", options=["--no-keepalive"]),
                             status(200))
        self.d.save_database(dict(STAFF, mary={"Password": "new lamb", "MapTo": "webuser"}))
        self.on_every_worker(lambda: self.get(site, "mary", "new lamb"), status(200))
        self.on_every_worker(lambda: self.get(site, "mary", "lamb"), status(401))
        backups = eventually(lambda: glob.glob(os.path.join(self.d.backups, "Portcullis-*.cfg")))
        expect(backups, "no backup written")
        for backup in backups:
            with open(backup, encoding="latin-1") as f:
                expect("Password=lamb\n" in f.read(), f"{backup} holds the previous state")

    def reload_keeps_the_filter_and_refuses_a_library_it_cannot_load(self):
        before = self.d.nginx.workers()
        lines = len(self.d.error_log_lines())
        self.d.nginx.reload()
        workers = self.d.nginx.workers()
        expect(not set(before) & set(workers), "new workers")
        # The new workers start the filter, and only they (not nginx -s reload): each names
        # the sites without a binding.
        def starts():
            return [int(line.split("] ", 1)[1].split("#", 1)[0])
                    for line in self.d.error_log_lines()[lines:] if "no binding covers" in line]
        eventually(lambda: len(starts()) >= 2 * len(workers))
        expect_equal(sorted(workers * 2), sorted(starts()), "the processes that started the filter")

        def mapped(r):
            expect_equal((200, "webuser"), (r.status, r.cgi().get("x-logon-user")), "john")
        self.on_every_worker(lambda: self.get(self.site + "/proxied/", "john", "secret"), mapped)
        site = self.d.server.sites[0]
        try:
            for library, reason in ((MISSING_LIBRARY, "No such file"),
                                    (NOT_A_FILTER, "GetFilterVersion")):
                site.isapi_filters = [library]
                conf.write(self.d.server)
                code, out = test_config(self.d.server, self.d.nginx.env)
                expect(code != 0, f"nginx -t accepted {library}: {out}")
                expect(library in out and reason in out, f"nginx -t on {library}: {out}")
                try:
                    self.d.nginx.reload()
                except ReloadError as error:
                    expect(library in str(error), str(error))
                else:
                    raise AssertionError(f"nginx took {library}")
                r = self.get(self.site + WHOAMI, "john", "secret")
                expect_equal((200, "webuser"), (r.status, r.cgi().get("LOGON_USER")),
                             "the running workers keep the filter")
        finally:
            site.isapi_filters = [self.d.filter]
            conf.write(self.d.server)
        before = len(self.d.error_log_lines())
        code, out = test_config(self.d.server, self.d.nginx.env)
        expect_equal(0, code, f"nginx -t: {out}")
        # nginx -t loads the filter library and never starts it (its start names the sites
        # without a binding).
        started = [line for line in self.d.error_log_lines()[before:]
                   if "no binding covers" in line]
        expect_equal([], started, f"nginx -t started the filter: {out}")

    def reloads_under_load_answer_every_request(self):
        """Requests that arrive while nginx reloads, three times over, are all answered as
        before: the old workers finish theirs with their filter, the new ones take over."""
        done = threading.Event()

        def client():
            answers = []
            while not done.is_set() or not answers:
                r = self.get(self.site + "/proxied/", "john", "secret")
                answers.append((r.status, r.cgi().get("x-logon-user")))
            return answers
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            clients = [pool.submit(client) for _ in range(4)]
            try:
                for _ in range(3):
                    self.d.nginx.reload()
            finally:
                done.set()
            answers = [answer for c in clients for answer in c.result()]
        expect_equal([], [a for a in answers if a != (200, "webuser")], "other answers")

    def concurrent_decisions_write_one_line_each(self):
        """Both workers append to one event log: every decision one whole line."""
        before = len(self.d.event_lines())
        count = 40
        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            statuses = list(pool.map(
                lambda i: self.get(self.site + "/", "john", "secret" if i % 2 else "wrong").status,
                range(count)))
        expect_equal(sorted([200, 401] * (count // 2)), sorted(statuses), "statuses")
        lines = self.d.event_lines()[before:]
        expect_equal(count, len(lines), "event lines")
        expect_equal(sorted([0, 4] * (count // 2)), sorted(int(l.split(",", 1)[0]) for l in lines),
                     "event ids")
        expect(all(line.split(", ")[4:] == ["john", "Staff", "/", "localhost"] for line in lines),
               f"whole lines: {lines}")

    # --- real clients ----------------------------------------------------------------------

    def curl_over_http2_with_tls(self):
        options = ["--http2", "--insecure"]
        r = self.get(self.tls + WHOAMI, "john", "secret", options=options)
        expect_equal(("HTTP/2 200", "webuser", str(self.d.tls_port)),
                     (r.status_line.strip(), r.cgi()["LOGON_USER"], r.cgi()["SERVER_PORT"]), "john")
        r = self.get(self.tls + "/", "john", "wrong", options=options)
        expect_equal(401, r.status, "wrong password")
        expect_equal('Basic realm="localhost"', r.header("WWW-Authenticate"), "challenge")
        expect_equal(401, self.get(self.tls + "/", "webuser", "webpass", options=options).status,
                     "a server account on the bound site")

    def git_clone_and_push_as_a_site_user(self):
        work = os.path.join(self.d.root, "client")
        url = f"http://john:secret@127.0.0.1:{self.d.site_port}/git/project.git"
        git(["clone", "-q", url, work])
        with open(os.path.join(work, "README"), encoding="utf-8") as f:
            expect_equal("first\n", f.read(), "cloned content")
        e2e.write_file(os.path.join(work, "README"), "second\n")
        git(["-C", work, "commit", "-q", "-am", "second"])
        git(["-C", work, "push", "-q", "origin", "main"])
        out = git(["--git-dir", os.path.join(self.d.repositories, "project.git"), "log",
                   "--format=%s", "main"]).stdout.split()
        expect_equal(["second", "first"], out, "pushed history")
        refused = git(["clone", "-q", url.replace("secret", "wrong"), work + "-refused"],
                      check=False)
        expect(refused.returncode != 0 and "Authentication failed" in refused.stderr,
               f"clone with a wrong password: {refused.stderr}")


def unloadable_database_refuses_credentials(d):
    """A named database that cannot be loaded, at start or after nginx -s reload, gets every
    request with credentials refused with 503 (server accounts included) and a line in nginx's
    error log naming the file; requests without credentials still reach nginx's own
    authentication; the repaired file is loaded by a later request."""
    state.write_database(d.database, "")
    nginx = NginxProcess(d.server, env=d.nginx.env)
    site = f"http://127.0.0.1:{d.site_port}/"

    def failures():
        return [line for line in d.error_log_lines()
                if "cannot be loaded" in line and d.database in line]

    nginx.start()
    try:
        for user, password in (("john", "secret"), ("webuser", "webpass")):
            r = e2e.fetch(site, basic(user, password))
            expect_equal((503, "Service Unavailable"), (r.status, r.reason), f"{user} at start")
        expect_equal(401, e2e.fetch(site).status, "anonymous: nginx's own challenge")
        expect(failures(), "no error line for the database at start")

        d.save_database(STAFF)
        sentry_e2e.wait_for(lambda: e2e.fetch(site, basic("john", "secret")).status == 200,
                            "the repaired database decides")
        state.write_database(d.database, "")
        before = len(failures())
        nginx.reload()
        for user, password in (("john", "secret"), ("webuser", "webpass")):
            expect_equal(503, e2e.fetch(site, basic(user, password)).status,
                         f"{user} after the reload")
        expect(len(failures()) > before, "no error line after the reload")
    finally:
        nginx.stop()
        d.write_database(STAFF)
    expect_equal([], e2e.faults_in_log(d.server.error_log), "faults")


def run(args, work):
    deployment = Deployment(args, work)
    thread = threading.Thread(target=deployment.echo.serve_forever, daemon=True)
    thread.start()
    checks = e2e.Checks()
    try:
        e2e.run_suite(deployment.nginx, NginxSentryTests(deployment), (
            "mapped_user_runs_as_the_server_account", "refused_users_get_a_challenge",
            "unmapped_user_is_checked_by_apache", "unbound_port_passes_through",
            "missing_authority_is_not_found", "one_event_line_per_decision",
            "unknown_host_names_reach_no_site", "account_files_are_never_served",
            "filtered_sites_without_a_binding_are_named_at_start",
            "fastcgi_program_sees_the_identity_as_under_apache",
            "site_is_named_by_the_server_block_not_the_host",
            "proxied_backend_sees_the_clients_credentials",
            "error_page_after_a_refusal_sees_the_clients_credentials",
            "one_connection_serves_each_request_as_its_own_user",
            "auth_request_checks_the_account_the_filter_put_in_place",
            *(["auth_pam_checks_the_account_the_filter_put_in_place"]
              if deployment.pam_service else []),
            "failed_logons_reach_fail2ban",
            "concurrent_decisions_write_one_line_each",
            "reloads_under_load_answer_every_request",
            "every_worker_takes_a_saved_database_at_its_next_request",
            "reload_keeps_the_filter_and_refuses_a_library_it_cannot_load",
            "curl_over_http2_with_tls", "git_clone_and_push_as_a_site_user"), checks)
        checks.run("unloadable_database_refuses_credentials",
                   unloadable_database_refuses_credentials, deployment)
    finally:
        deployment.echo.shutdown()
        if deployment.pam_service:
            os.remove(os.path.join(PAM_SERVICES, deployment.pam_service))
    return checks.summary()


if __name__ == "__main__":
    sys.exit(e2e.main(run, with_mpm=False))

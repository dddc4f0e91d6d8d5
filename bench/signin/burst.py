#!/usr/bin/env python3
"""How long an account's owner waits to sign in while others try wrong passwords on the name.

Talks to a netdisk on the loopback interface only, one that trusts 127.0.0.1 as its proxy
(--trusted-proxy 127.0.0.1), so that X-Forwarded-For can stand for the addresses of the burst
and of the owner. Sends a bounded number of requests and gives up after --timeout seconds.

  burst.py --port 8080 --user ann --password pw [--burst 11]

Before the bursts the owner signs in and out in one browser, which keeps its cookie. Then, twice,
--burst pages on another address each try a wrong password for the name, all at once, and
the owner signs in: from that browser, and from a fresh browser on the owner's own address,
each while the burst waits and once it has been answered (four rounds, each on an address of
its own). Prints each sign-in's time.
"""
import argparse
import http.client
import json
import re
import sys
import threading
import time

BOOT = re.compile(r'<script type="application/json" id="nd-boot">(.*?)</script>', re.S)


def names(node, into):
    if isinstance(node, dict):
        if isinstance(node.get("name"), str) and "id" in node:
            into.setdefault(node["name"], node["id"])
        for value in node.values():
            names(value, into)
    elif isinstance(node, list):
        for value in node:
            names(value, into)
    return into


class Page:
    """One page of one browser, as the runtime drives it."""

    def __init__(self, port, address, cookies, timeout):
        self.port, self.address, self.cookies, self.timeout = port, address, cookies, timeout
        self.seq = 0
        reply, body = self.request("GET", "/")
        boot = json.loads(BOOT.search(body).group(1))
        self.sid, self.ids = boot["sid"], names(boot["ops"], {})
        self.post([{"t": "resize", "width": 1280, "height": 720},
                   {"t": "activate", "id": self.ids["frmMain"]}])

    def request(self, method, path, body=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=self.timeout)
        headers = {"X-Forwarded-For": self.address, "Content-Type": "application/json"}
        if self.cookies:
            headers["Cookie"] = "; ".join(f"{k}={v}" for k, v in self.cookies.items())
        connection.request(method, path, body, headers)
        reply = connection.getresponse()
        text = reply.read().decode()
        for header, value in reply.getheaders():
            if header.lower() == "set-cookie":
                name, _, rest = value.partition("=")
                self.cookies[name] = rest.split(";")[0]
        connection.close()
        if reply.status != 200:
            raise RuntimeError(f"{method} {path} answered {reply.status}: {text[:200]}")
        return reply, text

    def post(self, events):
        self.seq += 1
        body = json.dumps({"sid": self.sid, "seq": self.seq, "events": events})
        return json.loads(self.request("POST", "/events", body)[1])

    def sign_in(self, user, password):
        """Opens the dialog, then times the click of its button; True when it signed in."""
        dialog = names(self.post([{"t": "click", "id": self.ids["lbLogin"]}]), {})
        events = [{"t": "change", "id": dialog["edUser"], "text": user},
                  {"t": "change", "id": dialog["edPSW"], "text": password},
                  {"t": "click", "id": dialog["lbLogin"]}]
        started = time.monotonic()
        answer = self.post(events)
        took = time.monotonic() - started
        closed = any(op.get("op") == "remove" and op.get("id") == dialog["frmLogin"]
                     for op in answer.get("ops", []))
        return closed, took

    def sign_out(self):
        self.post([{"t": "click", "id": self.ids["lbLogin"]}])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--burst", type=int, default=11)
    parser.add_argument("--timeout", type=float, default=90)
    args = parser.parse_args()
    if not 1 <= args.burst <= 64:
        sys.exit("--burst: 1 to 64 pages")

    owners_browser = {}
    first = Page(args.port, "10.0.0.1", owners_browser, args.timeout)
    signed_in, _ = first.sign_in(args.user, args.password)
    if not signed_in:
        sys.exit("the owner's password did not sign in")
    first.sign_out()

    owners = [("the browser that signed in before", owners_browser),
              ("a fresh browser on the owner's address", None)]
    rounds = [(what, cookies, during) for during in (True, False) for what, cookies in owners]
    for round_, (what, cookies, during) in enumerate(rounds):
        burst = [Page(args.port, f"203.0.113.{9 + round_}", {}, args.timeout)
                 for _ in range(args.burst)]
        owner = Page(args.port, "10.0.0.1", {} if cookies is None else cookies, args.timeout)
        failures = []

        def wrong(page):
            try:
                page.sign_in(args.user, "wrong password")
            except Exception as e:  # noqa: BLE001 - reported below
                failures.append(str(e))

        threads = [threading.Thread(target=wrong, args=(page,)) for page in burst]
        began = time.monotonic()
        for thread in threads:
            thread.start()
        if during:
            time.sleep(0.5)  # every wrong try has started
        else:
            for thread in threads:
                thread.join(max(0.0, args.timeout - (time.monotonic() - began)))
        signed_in, took = owner.sign_in(args.user, args.password)
        owner.sign_out()
        for thread in threads:
            thread.join(max(0.0, args.timeout - (time.monotonic() - began)))
        when = "while the burst waits" if during else "once the burst is answered"
        print(f"{what}, {when}: {'signed in' if signed_in else 'NOT signed in'} after "
              f"{took:.2f} s (the burst of {args.burst} took {time.monotonic() - began:.2f} s)")
        for failure in failures:
            print("  failed request:", failure)


if __name__ == "__main__":
    main()

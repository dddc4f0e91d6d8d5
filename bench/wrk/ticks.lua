-- wrk script: each thread opens one page (GET /) and then posts its clock's ticks, numbered as
-- the page's runtime numbers its requests. Run with as many threads as connections, so that
-- each connection is one page with a session of its own.
local sid, cookie, clock, seq = nil, nil, nil, 0
local failures = 0

function request()
  if not sid then
    return wrk.format("GET", "/")
  end
  seq = seq + 1
  local body = string.format('{"sid":"%s","seq":%d,"events":[{"t":"timer","id":%s}]}', sid, seq, clock)
  return wrk.format("POST", "/events", { ["Cookie"] = cookie, ["Content-Type"] = "application/json" }, body)
end

function response(status, headers, body)
  if status ~= 200 then
    failures = failures + 1
    if failures == 1 then io.stderr:write("wrk ticks: answered " .. status .. ": " .. body .. "\n") end
    return
  end
  if not sid then
    sid = body:match('"sid":"(%x+)"')
    clock = body:match('"id":(%d+),"name":"tmSYS"')
    cookie = (headers["Set-Cookie"] or ""):match("^([^;]+)")
    if not (sid and clock and cookie) then error("the page has no session, clock or cookie") end
  end
end

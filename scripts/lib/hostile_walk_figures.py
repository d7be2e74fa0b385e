"""The figures of one hostile walk (scripts/hostile-walk), from the server's log and database and
the client's logs (the window probe's lines and any sanitizer reports)."""

import argparse
import re
import sqlite3

PERSIAN_LETTER = re.compile("[\u0600-\u06ff]")
LATIN_LETTER = re.compile("[A-Za-z]")


def is_one_persian_sentence(text):
    """The system's failure sentences: Persian words with no English (exception names, HTTP words,
    JSON), no markup and no line breaks. Their wording may carry a short second clause after a full
    stop ("خطای شبکه. اتصال به سرور را بررسی کنید."), as the client's own sentences do."""
    text = text.strip()
    if not text or not PERSIAN_LETTER.search(text) or LATIN_LETTER.search(text):
        return False
    return "\\n" not in text and not any(c in text for c in "{}[]<>")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server-log", required=True)
    parser.add_argument("--database", required=True)
    for name in ("crashes", "starts", "steps", "sign-ins", "lessons"):
        parser.add_argument("--" + name, type=int, default=0)
    parser.add_argument("client_logs", nargs="*")
    args = parser.parse_args()

    server_log = open(args.server_log, encoding="utf-8", errors="replace").read()
    totals = re.findall(r"^faults: (\d+) requests, (\d+) faults injected(.*)$", server_log, re.M)
    requests, injected, kinds = totals[-1] if totals else ("?", "?", " (the server printed no totals)")
    faulted_ends = set(re.findall(r"^fault \d+ of \d+ requests: \S+ POST /api/playback/([^/\s]+)/end", server_log, re.M))
    faulted_starts = len(re.findall(r"^fault \d+ of \d+ requests: (?!slow)\S+ POST /api/lessons/\d+/playback", server_log, re.M))
    server_errors = re.findall(r"^500 .*$", server_log, re.M)

    sanitizer = []
    stuck = []
    recovered = 0
    messages = []
    for path in args.client_logs:
        for line in open(path, encoding="utf-8", errors="replace"):
            line = line.rstrip("\n")
            if "ERROR: AddressSanitizer" in line or "ERROR: LeakSanitizer" in line or ": runtime error: " in line:
                sanitizer.append(f"{path}: {line}")
            elif "lms.probe: spinner stuck" in line:
                stuck.append(line.split("lms.probe: ", 1)[1])
            elif "lms.probe: spinner gone after" in line:
                recovered += 1
            elif "lms.probe: message shown: " in line:
                messages.append(line.split("message shown: ", 1)[1])
    not_sentences = sorted({m for m in messages if not is_one_persian_sentence(m)})

    db = sqlite3.connect(args.database)
    opened, ended = db.execute("SELECT COUNT(*), COALESCE(SUM(ended), 0) FROM playback_sessions").fetchone()
    open_rows = db.execute(
        "SELECT token, is_prefetch, played_seconds, last_seen_at - created_at FROM playback_sessions WHERE ended = 0"
    ).fetchall()
    end_lost = [row for row in open_rows if row[0] in faulted_ends]
    never_used = [row for row in open_rows if row[0] not in faulted_ends and row[2] == 0 and row[3] == 0]
    unexplained = [row for row in open_rows if row not in end_lost and row not in never_used]

    print(f"walk: {args.steps} steps, {args.sign_ins} sign-ins, {args.lessons} lessons opened, {args.starts} client starts")
    print(f"requests sent: {requests}")
    print(f"faults injected: {injected}{kinds}")
    print(f"server errors of its own (500 not injected): {len(server_errors)}")
    print(f"crashes: {args.crashes}")
    print(f"sanitizer reports: {len(sanitizer)}")
    for line in sanitizer[:20]:
        print(f"  {line}")
    print(f"spinners left showing (60 s or more): {len(stuck)}, of which went away later: {recovered}")
    for line in stuck:
        print(f"  {line}")
    print(f"failures shown: {len(messages)}, distinct: {len(set(messages))}; not one Persian sentence: {len(not_sentences)}")
    for text in not_sentences:
        print(f"  {text}")
    print(f"playback sessions opened: {opened}, ended: {ended}, not ended: {len(open_rows)}")
    print(f"  of which the end request was answered with a fault: {len(end_lost)}")
    print(f"  of which the client never used (start answer lost to a fault; {faulted_starts} faulted starts): {len(never_used)}")
    print(f"  of which neither: {len(unexplained)}")
    for token, prefetch, played, seen in unexplained:
        print(f"    {token[:8]}… prefetch={prefetch} played={played}s last seen {seen}s after opening")


if __name__ == "__main__":
    main()

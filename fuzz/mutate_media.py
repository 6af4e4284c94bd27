#!/usr/bin/env python3
"""Media mutation run: damaged copies of the test fixtures, probed and played under the sanitizers.

Each mutant is a fixture with one or more seeded mutations (bit flips, truncation, a chunk
duplicated or deleted, container timestamps rewritten). It is probed with velk-probe and played
headless with velk-play (null audio and video output) from the AddressSanitizer test build. A
finding is:
  crash  a sanitizer report (other than a leak), a signal, or an unexpected exit status;
  hang   no end of playback within the fixture's duration + 10 s (the player is killed), a probe
         that does not return within 30 s, or a player that stops without an end report;
  leak   a LeakSanitizer report.
Every finding's mutant is kept in the findings folder (outside the source tree) with a line in
findings.txt: category, what happened, and the command that reproduces it. Prints one table line
and exits non-zero when there was any finding.

  fuzz/mutate_media.py [-n N] [--seed S] [-j JOBS] [--tools DIR] [--fixtures DIR] [--findings DIR]
"""
import argparse
import json
import os
import random
import re
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MEDIA_SUFFIXES = ('.mp4', '.m4a', '.mov', '.mkv', '.webm', '.ts', '.mpg', '.avi', '.mp3', '.wav',
                  '.flv', '.ogg')
MAX_FIXTURE_BYTES = 4 << 20
PROBE_TIMEOUT_S = 30
HANG_MARGIN_S = 10

# Values that stress timestamp arithmetic.
EXTREMES32 = (0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE, 90000, 1000000000)


# ---- mutations -------------------------------------------------------------------------------

def bit_flips(data, rng):
    for _ in range(rng.randint(1, 24)):
        at = rng.randrange(len(data))
        data[at] ^= 1 << rng.randrange(8)
    return 'bitflip'


def truncate(data, rng):
    del data[rng.randint(len(data) // 10, len(data) - 1):]
    return 'truncate'


def _chunk(data, rng):
    size = min(len(data) // 4, rng.choice((16, 188, 512, 4096, 32768)))
    at = rng.randrange(0, len(data) - size)
    return at, max(size, 1)


def duplicate_chunk(data, rng):
    at, size = _chunk(data, rng)
    data[rng.randrange(len(data)):0] = data[at:at + size]
    return 'duplicate'


def delete_chunk(data, rng):
    at, size = _chunk(data, rng)
    del data[at:at + size]
    return 'delete'


def _rewrite_mp4_times(data, rng):
    """A 32-bit word inside a timing box (stts, ctts, mdhd, tkhd, mvhd, elst, tfdt)."""
    spots = [m.start() for m in re.finditer(rb'stts|ctts|mdhd|tkhd|mvhd|elst|tfdt', data)]
    if not spots:
        return False
    at = rng.choice(spots)
    size = struct.unpack('>I', data[at - 4:at])[0] if at >= 4 else 0
    payload = max(4, min(size - 8, 64)) if size >= 12 else 16
    word = at + 4 + 4 * rng.randrange(max(1, payload // 4))
    if word + 4 > len(data):
        return False
    data[word:word + 4] = struct.pack('>I', rng.choice(EXTREMES32 + (rng.getrandbits(32),)))
    return True


def _rewrite_pes_times(data, rng):
    """The PTS of a PES header in an MPEG transport or program stream."""
    spots = [m.start() for m in re.finditer(rb'\x00\x00\x01[\xc0-\xef]', data)]
    spots = [s for s in spots if s + 14 <= len(data) and data[s + 7] & 0x80]
    if not spots:
        return False
    at = rng.choice(spots) + 9
    pts = rng.choice((0, 1, (1 << 33) - 1, 1 << 32, rng.getrandbits(33)))
    data[at:at + 5] = bytes((0x21 | ((pts >> 29) & 0x0E), (pts >> 22) & 0xFF,
                             0x01 | ((pts >> 14) & 0xFE), (pts >> 7) & 0xFF,
                             0x01 | ((pts << 1) & 0xFE)))
    return True


def _rewrite_mkv_times(data, rng):
    """A cluster timestamp (0xE7 after a cluster ID) or a block's relative timestamp."""
    spots = [m.start() for m in re.finditer(rb'\x1f\x43\xb6\x75', data)]
    blocks = [m.start() for m in re.finditer(rb'\xa3', data)]
    if spots and rng.random() < 0.5:
        cluster = rng.choice(spots)
        at = data.find(b'\xe7', cluster, cluster + 16)
        if at < 0 or at + 2 >= len(data):
            return False
        width = data[at + 1] & 0x0F if data[at + 1] & 0x80 else 1
        for k in range(min(width, 8)):
            if at + 2 + k < len(data):
                data[at + 2 + k] = rng.getrandbits(8)
        return True
    if not blocks:
        return False
    at = rng.choice(blocks) + 3  # ID, one-byte size (usually), track number
    if at + 2 > len(data):
        return False
    data[at:at + 2] = struct.pack('>h', rng.choice((-32768, 32767, -1, rng.randint(-32768, 32767))))
    return True


def rewrite_timestamps(data, rng, suffix):
    for rewrite in {'.mp4': [_rewrite_mp4_times], '.m4a': [_rewrite_mp4_times],
                    '.mov': [_rewrite_mp4_times], '.ts': [_rewrite_pes_times],
                    '.mpg': [_rewrite_pes_times], '.mkv': [_rewrite_mkv_times],
                    '.webm': [_rewrite_mkv_times]}.get(suffix, []):
        done = 0
        for _ in range(rng.randint(1, 4)):
            done += rewrite(data, rng)
        if done:
            return 'timestamps'
    return bit_flips(data, rng)  # a container without timestamps we know how to find


def mutate(original, suffix, rng):
    data = bytearray(original)
    kinds = []
    for _ in range(rng.choice((1, 1, 1, 2, 3))):
        if len(data) < 64:
            break
        choice = rng.choice(('bitflip', 'truncate', 'duplicate', 'delete', 'timestamps',
                             'timestamps'))
        if choice == 'bitflip':
            kinds.append(bit_flips(data, rng))
        elif choice == 'truncate':
            kinds.append(truncate(data, rng))
        elif choice == 'duplicate':
            kinds.append(duplicate_chunk(data, rng))
        elif choice == 'delete':
            kinds.append(delete_chunk(data, rng))
        else:
            kinds.append(rewrite_timestamps(data, rng, suffix))
    return bytes(data), '+'.join(kinds) or 'none'


# ---- running ---------------------------------------------------------------------------------

def sanitizer_env():
    env = dict(os.environ)
    env['ASAN_OPTIONS'] = 'detect_leaks=1:abort_on_error=0:exitcode=86'
    env['UBSAN_OPTIONS'] = 'print_stacktrace=1:halt_on_error=1'
    env['LSAN_OPTIONS'] = 'exitcode=87'
    env.setdefault('SDL_AUDIODRIVER', 'dummy')
    return env


def run(cmd, timeout_s):
    """(status or None on time-out, stdout, stderr), the process group killed on a time-out."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        proc = subprocess.Popen(cmd, stdout=out, stderr=err, env=sanitizer_env(),
                                start_new_session=True)
        try:
            status = proc.wait(timeout=timeout_s)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
            status = None
        out.seek(0)
        err.seek(0)
        return (status, out.read().decode('utf-8', 'replace'),
                err.read().decode('utf-8', 'replace'))


def classify(status, stderr, ok_statuses=(0,)):
    """'crash', 'leak' or None for a process that ended."""
    if re.search(r'ERROR: (AddressSanitizer|UndefinedBehaviorSanitizer)|runtime error:', stderr):
        return 'crash'
    if 'ERROR: LeakSanitizer' in stderr or status == 87:
        return 'leak'
    if status is not None and status not in ok_statuses:
        return 'crash'
    return None


def last_json(text):
    for line in reversed(text.strip().splitlines()):
        try:
            return json.loads(line)
        except ValueError:
            continue
    return None


def probe_duration_s(tools, path):
    status, out, _ = run([os.path.join(tools, 'velk-probe', 'velk-probe'), path], PROBE_TIMEOUT_S)
    doc = last_json(out) if status == 0 else None
    try:
        return max(0.0, float(doc['properties']['iDuration']) / 1000.0)
    except (TypeError, KeyError, ValueError):
        return 0.0


def check_mutant(tools, path, duration_s):
    """A list of (category, what, command) findings of one mutant."""
    findings = []
    probe = [os.path.join(tools, 'velk-probe', 'velk-probe'), path]
    status, out, err = run(probe, PROBE_TIMEOUT_S)
    if status is None:
        findings.append(('hang', 'probe did not return within %d s' % PROBE_TIMEOUT_S, probe))
    elif classify(status, err, (0, 1)):  # 1: the medium did not open
        findings.append((classify(status, err, (0, 1)), 'probe: ' + first_report(err, status),
                         probe))
    elif not last_json(out):
        findings.append(('crash', 'probe printed no result', probe))

    play = [os.path.join(tools, 'velk-play', 'velk-play'), path, '--audio', 'null',
            '--video', 'null']
    limit_s = duration_s + HANG_MARGIN_S
    probed = last_json(out) or {}
    try:
        probed_s = '%.1f s' % (float(probed['properties']['iDuration']) / 1000.0)
    except (TypeError, KeyError, ValueError):
        probed_s = 'unknown'
    status, out, err = run(play, limit_s)
    if status is None:
        findings.append(('hang', 'no end of playback within %.0f s (the fixture lasts %.1f s, '
                         'the mutant probes as %s)' % (limit_s, duration_s, probed_s), play))
    elif classify(status, err):
        findings.append((classify(status, err), 'play: ' + first_report(err, status), play))
    else:
        doc = last_json(out)
        if not doc or doc.get('end_reports', 0) < 1:
            findings.append(('hang', 'playback stopped without an end report', play))
    return findings


def first_report(stderr, status):
    for line in stderr.splitlines():
        if re.search(r'ERROR: |runtime error:|SUMMARY:', line):
            return line.strip()[:160]
    return 'exit status %s' % status


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('-n', type=int, default=100, help='mutants (default 100)')
    parser.add_argument('--seed', type=int, default=1)
    parser.add_argument('-j', type=int, default=3, help='mutants checked at once (default 3)')
    parser.add_argument('--tools', default=os.path.join(ROOT, 'build/test/tools'))
    parser.add_argument('--fixtures', default=os.path.join(ROOT, 'build/test/fixtures'))
    parser.add_argument('--findings', default=os.path.join(tempfile.gettempdir(),
                                                           'velk-mutation-findings'))
    args = parser.parse_args()

    fixtures = sorted(os.path.join(args.fixtures, f) for f in os.listdir(args.fixtures)
                      if f.endswith(MEDIA_SUFFIXES) and '.tmp.' not in f
                      and os.path.getsize(os.path.join(args.fixtures, f)) <= MAX_FIXTURE_BYTES)
    if not fixtures:
        print('mutation run: no fixtures in %s' % args.fixtures)
        return 2
    durations = {f: probe_duration_s(args.tools, f) for f in fixtures}
    work = tempfile.mkdtemp(prefix='velk-mutants-')
    os.makedirs(args.findings, exist_ok=True)

    rng = random.Random(args.seed)
    mutants = []
    for i in range(args.n):
        source = rng.choice(fixtures)
        suffix = os.path.splitext(source)[1]
        with open(source, 'rb') as f:
            data, kinds = mutate(f.read(), suffix, random.Random(rng.getrandbits(64)))
        path = os.path.join(work, 'm%04d-%s-%s%s' % (i, os.path.basename(source)[:-len(suffix)],
                                                      kinds, suffix))
        with open(path, 'wb') as f:
            f.write(data)
        mutants.append((path, durations[source]))

    counts = {'crash': 0, 'hang': 0, 'leak': 0}
    with ThreadPoolExecutor(max_workers=max(1, args.j)) as pool:
        results = list(pool.map(lambda m: (m[0], check_mutant(args.tools, *m)), mutants))
    with open(os.path.join(args.findings, 'findings.txt'), 'a') as log:
        for path, findings in results:
            for category in {c for c, _, _ in findings}:
                counts[category] += 1
            if not findings:
                continue
            kept = os.path.join(args.findings, 'seed%d-%s' % (args.seed, os.path.basename(path)))
            shutil.copyfile(path, kept)
            for category, what, cmd in findings:
                cmd = [kept if c == path else c for c in cmd]
                line = '%s\t%s\t%s' % (category, what, ' '.join(shlex.quote(c) for c in cmd))
                log.write(line + '\n')
                print('  ' + line)
    shutil.rmtree(work, ignore_errors=True)

    print('mutation run: files %d, crashes %d, hangs %d, leaks %d%s' % (
        len(mutants), counts['crash'], counts['hang'], counts['leak'],
        '; findings in %s/findings.txt' % args.findings if any(counts.values()) else ''))
    return 1 if any(counts.values()) else 0


if __name__ == '__main__':
    sys.exit(main())

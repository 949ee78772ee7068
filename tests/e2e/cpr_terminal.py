#!/usr/bin/env python3
"""A small terminal of its own, on a pseudo-terminal, for ruko's frames.

usage: cpr_terminal.py narrow|wide|silent|silent-wide PROGRAM [ARG...]

Runs PROGRAM (TERM=vt100, 80x25) on a pseudo-terminal and plays the
terminal: it lays out what the program sends the way a terminal does,
with ambiguous-width characters one cell wide (narrow) or two (wide, as
xterm -cjk_width), answers a cursor-position report from its own cursor
(silent, silent-wide: never), and types q then y once the net menu's frame shows.
It prints one line per screen row ("row", the cells, a wide character's
second cell left out) once the frame shows, then "overflow" lines for
every character that was sent past column 80, and "replies N"; after the
program has ended, the last picture ("end" lines).
"""
import os
import pty
import re
import select
import struct
import sys
import termios
import fcntl
import time
import unicodedata

ROWS, COLS = 25, 80


class Screen:
    def __init__(self, wide):
        self.wide = wide
        self.cells = [[' '] * COLS for _ in range(ROWS)]
        self.y = self.x = 0
        self.pending_wrap = False
        self.saved = (0, 0)
        self.overflow = []

    def width(self, ch):
        if unicodedata.combining(ch):
            return 0
        eaw = unicodedata.east_asian_width(ch)
        if eaw in ('W', 'F'):
            return 2
        if eaw == 'A' and self.wide:
            return 2
        return 1

    def put(self, ch):
        w = self.width(ch)
        if w == 0:
            return
        if self.pending_wrap or self.x + w > COLS:
            self.overflow.append((self.y + 1, self.x + 1, ch))
            self.pending_wrap = False
            self.x = 0
            self.y = min(self.y + 1, ROWS - 1)
        self.cells[self.y][self.x] = ch
        if w == 2:
            self.cells[self.y][self.x + 1] = ''
        self.x += w
        if self.x >= COLS:
            self.x = COLS - 1
            self.pending_wrap = True

    def csi(self, params, final):
        nums = [int(p) if p.isdigit() else 0 for p in params.split(';')] if params else []
        def n(i, d=1):
            return nums[i] if i < len(nums) and nums[i] > 0 else d
        self.pending_wrap = False if final in 'HfABCDGdJK' else self.pending_wrap
        if final in 'Hf':
            self.y, self.x = min(n(0), ROWS) - 1, min(n(1), COLS) - 1
        elif final == 'A':
            self.y = max(0, self.y - n(0))
        elif final == 'B':
            self.y = min(ROWS - 1, self.y + n(0))
        elif final == 'C':
            self.x = min(COLS - 1, self.x + n(0))
        elif final == 'D':
            self.x = max(0, self.x - n(0))
        elif final == 'G':
            self.x = min(n(0), COLS) - 1
        elif final == 'd':
            self.y = min(n(0), ROWS) - 1
        elif final == 'K':
            mode = nums[0] if nums else 0
            rng = range(self.x, COLS) if mode == 0 else range(0, self.x + 1) if mode == 1 else range(COLS)
            for i in rng:
                self.cells[self.y][i] = ' '
        elif final == 'J':
            mode = nums[0] if nums else 0
            if mode == 2:
                self.cells = [[' '] * COLS for _ in range(ROWS)]
            elif mode == 0:
                for i in range(self.x, COLS):
                    self.cells[self.y][i] = ' '
                for r in range(self.y + 1, ROWS):
                    self.cells[r] = [' '] * COLS

    def text(self):
        return [''.join(c for c in row).rstrip() for row in self.cells]


def main():
    mode, argv = sys.argv[1], sys.argv[2:]
    screen = Screen(mode in ('wide', 'silent-wide'))
    pid, fd = pty.fork()
    if pid == 0:
        os.environ['TERM'] = 'vt100'
        os.execvp(argv[0], argv)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack('HHHH', ROWS, COLS, 0, 0))
    data = b''
    replies = 0
    state = 'start'
    deadline = time.time() + 20
    quiet_since = time.time()
    while time.time() < deadline:
        r, _, _ = select.select([fd], [], [], 0.1)
        if r:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                break
            if not chunk:
                break
            data += chunk
            quiet_since = time.time()
        # Lay out what arrived (whole UTF-8 characters only).
        while data:
            m = re.match(rb'\x1b\[([0-9;?>]*)([@-~])', data)
            if m:
                params, final = m.group(1).decode(), m.group(2).decode()
                if final == 'n' and params == '6':
                    if not mode.startswith('silent'):
                        os.write(fd, b'\x1b[%d;%dR' % (screen.y + 1, screen.x + 1))
                        replies += 1
                elif not params.startswith(('?', '>')):
                    screen.csi(params, final)
                data = data[m.end():]
                continue
            if data[:1] == b'\x1b':
                if len(data) < 2:
                    break
                if data[1:2] in b'()':
                    if len(data) < 3:
                        break
                    data = data[3:]
                    continue
                if data[1:2] == b'[':
                    break  # an unfinished sequence
                if data[1:2] == b'7':
                    screen.saved = (screen.y, screen.x)
                elif data[1:2] == b'8':
                    screen.y, screen.x = screen.saved
                    screen.pending_wrap = False
                data = data[2:]
                continue
            b = data[0]
            if b == 0x0d:
                screen.x = 0
                screen.pending_wrap = False
                data = data[1:]
            elif b == 0x0a:
                screen.y = min(ROWS - 1, screen.y + 1)
                data = data[1:]
            elif b == 0x08:
                screen.x = max(0, screen.x - 1)
                data = data[1:]
            elif b < 0x20 or b == 0x7f:
                data = data[1:]
            else:
                n = 1 if b < 0x80 else 2 if b < 0xE0 else 3 if b < 0xF0 else 4
                if len(data) < n:
                    break
                screen.put(data[:n].decode('utf-8', 'replace'))
                data = data[n:]
        rows = screen.text()
        if state == 'start' and any('┗' in row for row in rows) and time.time() - quiet_since > 0.5:
            for row in rows:
                print('row ' + row)
            for y, x, ch in screen.overflow:
                print('overflow %d %d %s' % (y, x, ch))
            print('replies %d' % replies)
            sys.stdout.flush()
            os.write(fd, b'q')
            state = 'quit'
            time.sleep(0.5)
            os.write(fd, b'y')
    try:
        os.waitpid(pid, 0)
    except OSError:
        pass
    for row in screen.text():
        print('end ' + row)


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""Occurrence lists of repeating meetings, worked out with dateutil's rrule.

Reads lines "kind start until from to" (seconds since 1 January 1904, wall
clock, no zones; until 0 = forever) and prints, for each, the starts of the
occurrences that begin inside [from, to], separated by spaces. The start always
counts as an occurrence. Kinds are the repeat kinds of the calendar: 1 daily,
2 weekly, 3 monthly, 4 yearly, 5 Monday to Friday, 6 Saturday and Sunday,
7 every two weeks, 8 every two months, 9 every three months, 10 the n-th (or
last) weekday of each month.
"""
import sys
from datetime import datetime, timedelta

from dateutil import rrule

BASE = datetime(1904, 1, 1)
WEEKDAYS = [rrule.MO, rrule.TU, rrule.WE, rrule.TH, rrule.FR, rrule.SA, rrule.SU]


def when(seconds):
    return BASE + timedelta(seconds=seconds)


def seconds(dt):
    return int((dt - BASE).total_seconds())


def month_days(day):
    # A day beyond the month's end falls on the month's last day.
    if day < 29:
        return dict(bymonthday=day)
    return dict(bymonthday=list(range(28, day + 1)), bysetpos=-1)


def rule(kind, start, until):
    common = dict(dtstart=start, until=until)
    if kind == 1:
        return rrule.rrule(rrule.DAILY, **common)
    if kind == 2:
        return rrule.rrule(rrule.WEEKLY, **common)
    if kind == 7:
        return rrule.rrule(rrule.WEEKLY, interval=2, **common)
    if kind in (3, 8, 9):
        interval = {3: 1, 8: 2, 9: 3}[kind]
        return rrule.rrule(rrule.MONTHLY, interval=interval, **month_days(start.day), **common)
    if kind == 4:
        if start.month == 2 and start.day == 29:
            return rrule.rrule(rrule.YEARLY, bymonth=2, bymonthday=[28, 29], bysetpos=-1, **common)
        return rrule.rrule(rrule.YEARLY, **common)
    if kind == 5:
        return rrule.rrule(rrule.DAILY, byweekday=WEEKDAYS[:5], **common)
    if kind == 6:
        return rrule.rrule(rrule.DAILY, byweekday=WEEKDAYS[5:], **common)
    if kind == 10:
        next_month = (start.replace(day=1) + timedelta(days=32)).replace(day=1)
        last = (next_month - timedelta(days=1)).day
        n = -1 if start.day > last - 7 else (start.day - 1) // 7 + 1
        return rrule.rrule(rrule.MONTHLY, byweekday=WEEKDAYS[start.weekday()](n), **common)
    raise ValueError(kind)


def occurrences(kind, start, until, lo, hi):
    start_dt = when(start)
    if until == 0:
        until_dt = datetime(2039, 12, 31, 23, 59, 59)
    elif until < start:
        until_dt = start_dt
    else:
        until_dt = datetime.combine(when(until).date(), datetime.min.time()) + timedelta(seconds=86399)
    rules = rrule.rruleset()
    rules.rrule(rule(kind, start_dt, until_dt))
    rules.rdate(start_dt)
    return [seconds(d) for d in rules.between(when(lo), when(hi), inc=True)]


def main():
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        kind, start, until, lo, hi = (int(w) for w in words)
        print(" ".join(str(s) for s in occurrences(kind, start, until, lo, hi)))


if __name__ == "__main__":
    main()

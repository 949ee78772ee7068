#!/bin/bash
# Power cuts and reboots (needs root, loop devices and tmpfs; skipped
# otherwise with exit code 77).
#
# 1. A power cut on an ext4 file system that holds TMP, the upload file
#    and the state directory: it is mounted with commit=300, so that
#    nothing reaches the disk by the journal's timer, and its image is
#    copied within a second after saving a post (and, in a second round,
#    after only opening the net with an upload file kept).  The copy is
#    what the disk held at the instant of the cut.  Started on the copy,
#    the upload file holds every writing it held before and the new one
#    once, byte for byte.
# 2. A reboot of an in-memory TMP: a post saved with TMP on a tmpfs, the
#    program killed, the tmpfs unmounted and mounted again (empty): the
#    next start delivers the post once.
source "$(dirname "$0")/lib.sh" "$1"
skip() { echo "skip: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "needs root for mounting"
for tool in mkfs.ext4 mount umount losetup; do
  command -v "$tool" >/dev/null || skip "$tool is missing"
done
DISK=$E2E_DIR/disk
mkdir -p "$DISK"
# The program (and its window) go first, so that nothing keeps a mount
# busy; a mount still busy is detached lazily rather than left behind.
unmount_all() {
  e2e_tmux kill-server 2>/dev/null
  sleep 0.3
  local m
  for m in "$DISK" "$E2E_DIR/ram"; do
    mountpoint -q "$m" && { umount "$m" 2>/dev/null || umount -l "$m"; }
  done
  e2e_cleanup
}
trap unmount_all EXIT

NET_DIR=$DISK/net
source "$(dirname "$0")/writing_net.sh"
net_config
expect_post 前の 古い > "$E2E_DIR/old"
expect_post 件名一 本文一 > "$E2E_DIR/post1"
cat "$E2E_DIR/old" "$E2E_DIR/post1" > "$E2E_DIR/old_post1"

# fresh_disk: a new ext4 image mounted at DISK with an upload file
# that holds one post, on the disk for good.
fresh_disk() {
  mountpoint -q "$DISK" && umount "$DISK"
  rm -f "$E2E_DIR/disk.img"
  truncate -s 64M "$E2E_DIR/disk.img"
  mkfs.ext4 -q -F "$E2E_DIR/disk.img" || skip "mkfs.ext4 failed"
  mount -o loop,commit=300 "$E2E_DIR/disk.img" "$DISK" || skip "loop mounting is not possible here"
  mkdir -p "$DISK/tmp" "$DISK/net" "$DISK/state"
  chmod 700 "$DISK/tmp"
  cp "$E2E_DIR/old" "$DISK/net/UP.TXT"
  sync
}

# power_cut: the program and the disk stop at once; the disk comes back
# as its image held it then.
power_cut() {
  kill -9 "$(ruko_pid)"
  cp --sparse=always "$E2E_DIR/disk.img" "$E2E_DIR/cut.img"
  wait_exit
  umount "$DISK"
  mount -o loop "$E2E_DIR/cut.img" "$DISK" || abort_scenario "the copy does not mount"
}

DISK_ENV="TMP=$DISK/tmp/ XDG_STATE_HOME=$DISK/state EDITOR_TEXT=$E2E_DIR/text1"

# --- saved, then the power cut ----------------------------------------
fresh_disk
E2E_ENV=$DISK_ENV
fresh_start
open_net
write_and_save
power_cut
fresh_start
open_net
quit_now
same_bytes "$DISK/net/UP.TXT" "$E2E_DIR/old_post1" \
  "power cut after saving: the old post and the new one, once each"
fresh_start
open_net
quit_now
same_bytes "$DISK/net/UP.TXT" "$E2E_DIR/old_post1" "and once again after the next start"

# --- only opened, then the power cut ----------------------------------
fresh_disk
fresh_start
open_net
power_cut
fresh_start
open_net
quit_now
same_bytes "$DISK/net/UP.TXT" "$E2E_DIR/old" "power cut after only opening the net: the upload file as it was"
umount "$DISK"

# --- an in-memory TMP rebooted ----------------------------------------
RAM=$E2E_DIR/ram
mkdir -p "$RAM" "$E2E_DIR/net"
NET_DIR=$E2E_DIR/net
net_config
mount -t tmpfs -o size=8m,mode=700 tmpfs "$RAM" || skip "tmpfs mounting is not possible here"
E2E_ENV="TMP=$RAM/ EDITOR_TEXT=$E2E_DIR/text1"
fresh_start
open_net
write_and_save
kill -9 "$(ruko_pid)"
wait_exit
umount "$RAM"
mount -t tmpfs -o size=8m,mode=700 tmpfs "$RAM"
[ -z "$(ls -A "$RAM")" ] && pass "the rebooted TMP is empty" || fail "the tmpfs kept files"
fresh_start
open_net
quit_now
same_bytes "$E2E_DIR/net/UP.TXT" "$E2E_DIR/post1" "after the reboot of TMP the post is delivered, once"
fresh_start
open_net
quit_now
same_bytes "$E2E_DIR/net/UP.TXT" "$E2E_DIR/post1" "and stays there once"
finish

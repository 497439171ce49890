#!/bin/bash
# sizzlewick economy on a Slurm cluster: one array task per shard, then one job that merges.
# From the checkout (the log folder must exist before Slurm starts a task: it opens the log first):
#
#   mkdir -p out/slurm
#   sbatch --parsable --array=1-16 tools/slurm/economy.sbatch        # 16 shards; prints the job id
#   sbatch --dependency=afterok:<array job id> --export=ALL,MERGE=1 \
#          --output=out/slurm/economy-%j-merge.log tools/slurm/economy.sbatch
#
# Settings through the environment (defaults in brackets): SIZZLEWICK [build/release/apps/
# sizzlewick/sizzlewick], DAYS [7], PLAYERS [200], SEED [1], OUT [out/economy], SETTINGS and
# COMPARE (settings files, optional; COMPARE may name several, separated by spaces), SHARDS [the
# array's task count]. The merge takes every OUT/shard-N folder there is (or 1..SHARDS when SHARDS
# is given) and refuses a set that misses a shard: each shard's run.json says how many there are.
#SBATCH --job-name=sizzlewick-economy
#SBATCH --cpus-per-task=4
#SBATCH --mem-per-cpu=512M
#SBATCH --time=02:00:00
#SBATCH --output=out/slurm/economy-%A_%a.log
set -euo pipefail

BIN="${SIZZLEWICK:-build/release/apps/sizzlewick/sizzlewick}"
DAYS="${DAYS:-7}"
PLAYERS="${PLAYERS:-200}"
SEED="${SEED:-1}"
OUT="${OUT:-out/economy}"

if [ "${MERGE:-0}" = "1" ]; then
  # The merge is no array task: it has no SLURM_ARRAY_TASK_COUNT of its own.
  dirs=()
  if [ -n "${SHARDS:-}" ]; then
    for i in $(seq 1 "$SHARDS"); do dirs+=("$OUT/shard-$i"); done
  else
    for d in "$OUT"/shard-*; do [ -d "$d" ] && dirs+=("$d"); done
  fi
  if [ ${#dirs[@]} -eq 0 ]; then
    echo "economy.sbatch: no shard folders under $OUT (run the array first)" >&2
    exit 1
  fi
  exec "$BIN" economy merge "${dirs[@]}" --out "$OUT"
fi

SHARDS="${SHARDS:-${SLURM_ARRAY_TASK_COUNT:-1}}"
TASK="${SLURM_ARRAY_TASK_ID:-1}"
args=(economy --days "$DAYS" --players "$PLAYERS" --seed "$SEED" --jobs "${SLURM_CPUS_PER_TASK:-1}"
      --shard "$TASK/$SHARDS" --out "$OUT/shard-$TASK" --no-plots --progress lines)
[ -n "${SETTINGS:-}" ] && args+=(--settings "$SETTINGS")
if [ -n "${COMPARE:-}" ]; then
  read -r -a compare <<<"$COMPARE"
  args+=(--compare "${compare[@]}")
fi
exec "$BIN" "${args[@]}"

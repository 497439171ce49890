#!/bin/bash
# sizzlewick economy on a Slurm cluster: one array task per shard, then one job that merges.
#
#   sbatch --array=1-16 tools/slurm/economy.sbatch            # 16 shards
#   sbatch --dependency=afterok:<array job id> --export=ALL,MERGE=1 tools/slurm/economy.sbatch
#
# Settings through the environment (defaults in brackets): SIZZLEWICK [build/release/apps/
# sizzlewick/sizzlewick], DAYS [7], PLAYERS [200], SEED [1], OUT [out/economy], SETTINGS and
# COMPARE (settings files, optional), SHARDS [the array's task count]. Run from the checkout.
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
SHARDS="${SHARDS:-${SLURM_ARRAY_TASK_COUNT:-1}}"
mkdir -p out/slurm

if [ "${MERGE:-0}" = "1" ]; then
  dirs=()
  for i in $(seq 1 "$SHARDS"); do dirs+=("$OUT/shard-$i"); done
  exec "$BIN" economy merge "${dirs[@]}" --out "$OUT"
fi

args=(economy --days "$DAYS" --players "$PLAYERS" --seed "$SEED" --jobs "${SLURM_CPUS_PER_TASK:-1}"
      --shard "${SLURM_ARRAY_TASK_ID:-1}/$SHARDS" --out "$OUT/shard-${SLURM_ARRAY_TASK_ID:-1}"
      --no-plots --progress lines)
[ -n "${SETTINGS:-}" ] && args+=(--settings "$SETTINGS")
[ -n "${COMPARE:-}" ] && args+=(--compare "$COMPARE")
exec "$BIN" "${args[@]}"

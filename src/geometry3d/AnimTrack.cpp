/*
 * Converts scene-database animations into tracks and samples a track to pose a frame.
 * ConvertAnimation picks the detailed or the simple key lists and reduces them to time and value.
 * Apply then runs each selected channel that has keys through Sample, which finds the keys around
 * the time by binary search and calls the channel's own interpolation between them.
 */
#include "geometry3d/AnimTrack.h"

#include <algorithm>

#include "geometry3d/Frame.h"

namespace {

// A scale of 0 would collapse the frame; it stands for no scaling.
float NonZeroScale(float s) { return s == 0.0f ? 1.0f : s; }

// The first key at or after time, or end when time lies after the last key.
template <typename Key>
typename std::vector<Key>::const_iterator FirstKeyFrom(const std::vector<Key>& keys, float time) {
  // Binary search, valid only for keys in ascending time. With keys at 0, 10 and 20, time 15 gives
  // the key at 20 and time 10 the key at 10 itself.
  return std::lower_bound(keys.begin(), keys.end(), time,
                          [](const Key& key, float t) { return key.time < t; });
}

// The value at time: the last key past the end, a key hit exactly or the first key as it is,
// otherwise interpolate(previous, next).
template <typename Key, typename Value, typename Interpolate>
Value Sample(const std::vector<Key>& keys, float time, Interpolate interpolate) {
  auto k = FirstKeyFrom(keys, time);
  // The list must not be empty, since back() needs an element; Apply checks this before each call.
  if (k == keys.end()) return keys.back().value;
  // The test for the first key keeps k - 1 inside the list. Past this line the previous key lies
  // before time and the next one after it, so interpolators never divide by zero, even when keys
  // share a time.
  if (k->time == time || k == keys.begin()) return k->value;
  return interpolate(*(k - 1), *k);
}

}  // namespace

void ConvertAnimation(const CDbAnimation& record, CAnimTrack& track) {
  track.name = record.name;
  track.word = record.word;
  // One detailed key in any channel switches all three: a record with detailed positions but only
  // simple rotations gives a track without rotation keys.
  const bool detailed =
      !record.rotationKeys.empty() || !record.positionKeys.empty() || !record.scaleKeys.empty();
  if (detailed) {
    track.rotationKeys.reserve(record.rotationKeys.size());
    for (const CDbRotationKey& k : record.rotationKeys)
      track.rotationKeys.push_back({float(k.time), k.value});
    track.positionKeys.reserve(record.positionKeys.size());
    for (const CDbPositionKey& k : record.positionKeys)
      track.positionKeys.push_back({float(k.time), k.value});
    // Scaling is uniform at run time: x alone is taken, and y and z are dropped.
    track.scaleKeys.reserve(record.scaleKeys.size());
    for (const CDbScaleKey& k : record.scaleKeys)
      track.scaleKeys.push_back({float(k.time), NonZeroScale(k.value.x)});
  } else {
    track.rotationKeys.reserve(record.simpleRotationKeys.size());
    for (const CDbSimpleRotationKey& k : record.simpleRotationKeys)
      track.rotationKeys.push_back({float(k.time), k.value});
    track.positionKeys.reserve(record.simplePositionKeys.size());
    for (const CDbSimpleVectorKey& k : record.simplePositionKeys)
      track.positionKeys.push_back({float(k.time), k.value});
    track.scaleKeys.reserve(record.simpleScaleKeys.size());
    for (const CDbSimpleVectorKey& k : record.simpleScaleKeys)
      track.scaleKeys.push_back({float(k.time), NonZeroScale(k.value.x)});
  }
  // A second note at the same time keeps the first.
  for (const CDbNoteKey& note : record.noteKeys) track.notes.insert({float(note.time), note.text});
}

void CAnimTrack::Apply(const CAnimTrack& track, float time, CFrame& frame, int mask) {
  if ((mask & (kRotation | kPosition | kScale)) == 0) mask = kRotation | kPosition | kScale;
  CFrame* parent = frame.Parent();

  if ((mask & kRotation) && !track.rotationKeys.empty()) {
    const CQuaternion q = Sample<CAnimRotationKey, CQuaternion>(
        track.rotationKeys, time, [time](const CAnimRotationKey& p, const CAnimRotationKey& k) {
          CQuaternion out;
          // The fraction lies between 0 and 1, as exact hits and times outside the keys are
          // settled in Sample.
          Slerp(out, p.value, k.value, (time - p.time) / (k.time - p.time));
          return out;
        });
    frame.SetRotation(parent, q);
  }

  if ((mask & kPosition) && !track.positionKeys.empty()) {
    const CVector v = Sample<CAnimPositionKey, CVector>(
        track.positionKeys, time, [time](const CAnimPositionKey& p, const CAnimPositionKey& k) {
          // For keys at times 10 and 20 with x of 2 and 6, time 15 gives elapsed 5 and inverse
          // 0.1, so x is 2 + (4 * 5) * 0.1 = 4.
          const float elapsed = time - p.time;
          const float inverse = 1.0f / (k.time - p.time);
          const CVector& a = p.value;
          const CVector& b = k.value;
          return CVector(a.x + ((b.x - a.x) * elapsed) * inverse,
                         a.y + ((b.y - a.y) * elapsed) * inverse,
                         a.z + ((b.z - a.z) * elapsed) * inverse);
        });
    frame.SetPosition(parent, v);
  }

  if ((mask & kScale) && !track.scaleKeys.empty()) {
    const float s = Sample<CAnimScaleKey, float>(
        track.scaleKeys, time, [time](const CAnimScaleKey& p, const CAnimScaleKey& k) {
          // Keys are never 0, but values of opposite sign can meet there: halfway from -1 to 1 the
          // result is 0 and becomes 1.
          return NonZeroScale(p.value + (k.value - p.value) * (time - p.time) / (k.time - p.time));
        });
    frame.SetScale(parent, s);
  }
}

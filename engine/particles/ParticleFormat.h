#pragma once

// Particle files: XML plist dictionaries in one of two forms, told apart by their keys.
//
// 1. The particle-editor form (the de facto format many engines and editors read). Every key
//    is optional; a missing key takes the default given. Angles in degrees (0 = right, 90 =
//    up), times in seconds, lengths in points (y up), colours as components 0..1; "…Variance"
//    keys are +/- random spreads of the value they follow.
//
//   "maxParticles"            most particles alive at once; also sets the emission rate,
//                             maxParticles / particleLifespan per second          100
//   "duration"                seconds of emission; -1 emits until stopped         -1
//   "emitterType"             0 gravity, 1 radial                                 0
//   "particleLifespan", "particleLifespanVariance"                                1, 0
//   "angle", "angleVariance"  direction of emission (radial: start angle)         90, 180
//   "sourcePositionx", "sourcePositiony"  where the emitter node is placed        0, 0
//   "sourcePositionVariancex", "sourcePositionVariancey"  half extent of the area
//                             particles are born in                               0, 0
//   "startParticleSize", "startParticleSizeVariance"  particle side               16, 0
//   "finishParticleSize", "finishParticleSizeVariance"  (-1: the start size)      -1, 0
//   "rotationStart", "rotationStartVariance", "rotationEnd", "rotationEndVariance"
//                             turn of the particle, degrees clockwise             0
//   "startColorRed", "…Green", "…Blue", "…Alpha" and "startColorVariance…"        1,1,1,1; 0
//   "finishColorRed", "…Green", "…Blue", "…Alpha" and "finishColorVariance…"      1,1,1,0; 0
//   "blendFuncSource", "blendFuncDestination"  GL blend factors (ONE as the source means
//                             the file assumes premultiplied colours; our pictures are not,
//                             so it is drawn as SRC_ALPHA)                        770, 771
//   gravity mode:
//   "speed", "speedVariance"  start speed, points per second                      100, 0
//   "gravityx", "gravityy"    acceleration, points per second squared             0, 0
//   "radialAcceleration", "radialAccelVariance"  away from the emitter            0, 0
//   "tangentialAcceleration", "tangentialAccelVariance"  round it, counter-clockwise 0, 0
//   radial mode (particles circle the point they were born at):
//   "maxRadius", "maxRadiusVariance"  radius at birth                             0, 0
//   "minRadius", "minRadiusVariance"  radius at death                             0, 0
//   "rotatePerSecond", "rotatePerSecondVariance"  degrees per second, counter-clockwise 0, 0
//   "textureFileName"         picture of one particle, looked for next to the particle file
//                             first, then as an asset name ("" = a soft white dot)
//   "textureImageData"        the picture embedded: base64 text of a gzip- or
//                             zlib-compressed PNG (or JPEG), used when the named file is absent
//
//    Values outside their range are clamped, and a value that is not a finite number takes
//    the default; the file's first load says which keys were mended in one log line.
//    Ranges: maxParticles 0..10000, lifespans 0..3600 s, sizes 0..4096, colours 0..1,
//    emitterType 0 or 1, blend factors GL's (others fall back to normal alpha blending),
//    every other number within +/-1e6.
//    What one emitter may cost on screen is bounded besides, whatever its keys say: a
//    particle's side is at most 1024 points, and all its particles at their largest cover at
//    most four 768 x 1024 screens (maxParticles x the largest side squared <= 3 145 728
//    square points); a file beyond that keeps fewer particles alive (at least one), said in
//    the same log line.
//
// 2. Our older form (written by earlier asset generators):
//   "texture", "positionX", "positionY", "capacity", "duration", "rate" (0 = capacity / life),
//   "life", "lifeSpread", "speed", "speedSpread", "angle", "angleSpread", "gravityX",
//   "gravityY", "areaX", "areaY", "startSize", "startSizeSpread", "endSize", "startSpin",
//   "endSpin", "startR"/"G"/"B"/"A", "startSpreadR"…, "endR"…, "additive" (bool),
//   "removeWhenDone" (bool).
//
// The asset generator writes the particle-editor form.

// SPDX-License-Identifier: GPL-3.0-or-later
// The focus-peaking mask of a region drawn by a fragment shader: |Laplacian|
// of the luminance against the threshold, the peaking colour where it is
// reached, one mask pixel per picture pixel. Runs wherever a WebGL context
// can be had (a worker's OffscreenCanvas); returns null when none can, and
// the caller paints the mask itself.
import { PEAKING_RGBA } from './frameAnalysis.js'

const VERTEX = `
attribute vec2 a_pos;
varying vec2 v_uv;
void main() {
  v_uv = a_pos * 0.5 + 0.5;
  gl_Position = vec4(a_pos, 0.0, 1.0);
}`

// The texture is the region's luminance with a one-pixel border; the mask
// row order matches the picture's (the texture is uploaded top row first
// and the output is read the same way).
const FRAGMENT = `
precision highp float;
varying vec2 v_uv;
uniform sampler2D u_image;
uniform vec2 u_texel;
uniform vec2 u_inner;
uniform float u_threshold;
uniform vec4 u_colour;
float lum(vec2 at) {
  return floor(texture2D(u_image, at).r * 255.0 + 0.5);
}
void main() {
  vec2 uv = u_texel + vec2(v_uv.x, 1.0 - v_uv.y) * u_inner;
  float c = lum(uv);
  float lap = 4.0 * c - lum(uv - vec2(u_texel.x, 0.0)) - lum(uv + vec2(u_texel.x, 0.0))
            - lum(uv - vec2(0.0, u_texel.y)) - lum(uv + vec2(0.0, u_texel.y));
  gl_FragColor = abs(lap) >= u_threshold ? u_colour : vec4(0.0);
}`

function compile(gl, type, source) {
  const s = gl.createShader(type)
  gl.shaderSource(s, source)
  gl.compileShader(s)
  if (!gl.getShaderParameter(s, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(s) || 'shader')
  return s
}

let state = null // { canvas, gl, program } once made; false when WebGL is missing

function setUp() {
  if (state !== null) return state
  try {
    if (typeof OffscreenCanvas === 'undefined') return (state = false)
    const canvas = new OffscreenCanvas(1, 1)
    const gl = canvas.getContext('webgl', { premultipliedAlpha: false, antialias: false })
    if (!gl) return (state = false)
    const program = gl.createProgram()
    gl.attachShader(program, compile(gl, gl.VERTEX_SHADER, VERTEX))
    gl.attachShader(program, compile(gl, gl.FRAGMENT_SHADER, FRAGMENT))
    gl.linkProgram(program)
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) return (state = false)
    gl.useProgram(program)
    const buffer = gl.createBuffer()
    gl.bindBuffer(gl.ARRAY_BUFFER, buffer)
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW)
    const pos = gl.getAttribLocation(program, 'a_pos')
    gl.enableVertexAttribArray(pos)
    gl.vertexAttribPointer(pos, 2, gl.FLOAT, false, 0, 0)
    const texture = gl.createTexture()
    gl.bindTexture(gl.TEXTURE_2D, texture)
    // Exact texels: no filtering between neighbours, edges clamped.
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST)
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST)
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE)
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE)
    const maxSide = gl.getParameter(gl.MAX_TEXTURE_SIZE)
    state = { canvas, gl, program, maxSide }
  } catch {
    state = false
  }
  return state
}

// An ImageBitmap of the mask of `rect` ([x0, x1) x [y0, y1)) of a luminance
// plane, or null (no WebGL, or the region is larger than a texture may be).
export function peakingRegionBitmap(y, width, height, threshold, rect) {
  const s = setUp()
  const w = rect.x1 - rect.x0
  const h = rect.y1 - rect.y0
  if (!s || w + 2 > s.maxSide || h + 2 > s.maxSide) return null
  const { canvas, gl, program } = s
  // The region and its neighbours a pixel around (the picture's own edge
  // repeated where there are none).
  const tw = w + 2
  const th = h + 2
  const texels = new Uint8Array(tw * th)
  for (let ty = 0; ty < th; ty++) {
    const row = Math.min(height - 1, Math.max(0, rect.y0 - 1 + ty)) * width
    for (let tx = 0; tx < tw; tx++) texels[ty * tw + tx] = y[row + Math.min(width - 1, Math.max(0, rect.x0 - 1 + tx))]
  }
  canvas.width = w
  canvas.height = h
  gl.viewport(0, 0, w, h)
  gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1)
  gl.texImage2D(gl.TEXTURE_2D, 0, gl.LUMINANCE, tw, th, 0, gl.LUMINANCE, gl.UNSIGNED_BYTE, texels)
  gl.uniform1i(gl.getUniformLocation(program, 'u_image'), 0)
  gl.uniform2f(gl.getUniformLocation(program, 'u_texel'), 1 / tw, 1 / th)
  gl.uniform2f(gl.getUniformLocation(program, 'u_inner'), w / tw, h / th)
  gl.uniform1f(gl.getUniformLocation(program, 'u_threshold'), threshold)
  gl.uniform4f(gl.getUniformLocation(program, 'u_colour'), ...PEAKING_RGBA.map((c) => c / 255))
  gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4)
  if (gl.isContextLost()) return null
  return canvas.transferToImageBitmap()
}

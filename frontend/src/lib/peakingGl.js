// SPDX-License-Identifier: GPL-3.0-or-later
// The focus-peaking mask drawn by a fragment shader: |Laplacian| of the
// luminance against the threshold, the peaking colour where it is reached.
// Runs wherever a WebGL context can be had (a worker's OffscreenCanvas);
// returns null when none can, and the caller paints the mask itself.
import { PEAKING_RGBA } from './frameAnalysis.js'

const VERTEX = `
attribute vec2 a_pos;
varying vec2 v_uv;
void main() {
  v_uv = a_pos * 0.5 + 0.5;
  gl_Position = vec4(a_pos, 0.0, 1.0);
}`

// Luminance in 0..255 with the weights the histogram uses; the mask row
// order matches the picture's (the texture is uploaded top row first and
// the output is read the same way).
const FRAGMENT = `
precision highp float;
varying vec2 v_uv;
uniform sampler2D u_image;
uniform vec2 u_texel;
uniform float u_threshold;
uniform vec4 u_colour;
float lum(vec2 at) {
  return dot(texture2D(u_image, at).rgb, vec3(0.2126, 0.7152, 0.0722)) * 255.0;
}
void main() {
  vec2 uv = vec2(v_uv.x, 1.0 - v_uv.y);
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

// An ImageBitmap of the mask of RGBA bytes, or null (no WebGL, or the picture is larger
// than a texture may be).
export function peakingBitmap(rgba, width, height, threshold) {
  const s = setUp()
  if (!s || width > s.maxSide || height > s.maxSide) return null
  const { canvas, gl, program } = s
  canvas.width = width
  canvas.height = height
  gl.viewport(0, 0, width, height)
  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE, rgba)
  gl.uniform1i(gl.getUniformLocation(program, 'u_image'), 0)
  gl.uniform2f(gl.getUniformLocation(program, 'u_texel'), 1 / width, 1 / height)
  gl.uniform1f(gl.getUniformLocation(program, 'u_threshold'), threshold)
  gl.uniform4f(gl.getUniformLocation(program, 'u_colour'), ...PEAKING_RGBA.map((c) => c / 255))
  gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4)
  if (gl.isContextLost()) return null
  return canvas.transferToImageBitmap()
}

; Test firmware of the Nord Lead 2x's DSPs, sent by the 68k test firmware
; through the host port's boot protocol (length, address, words; the program
; then starts at p:0). Plays a saw out of ESAI transmitter 0 (two slots a
; frame, one interrupt a slot) whose increment each slot is the last word the
; host wrote (0: silence), and writes every received word back to the host.
; Host command $72 answers $C0FFEE.
; X memory: $10 increment, $11 phase.
PLL	equ	$000009
TXVEC	equ	$38
CR1	equ	$04C6D6			; movep y0,x:<<$ffffb6 (TCCR: two slots a frame)
CR1V	equ	$000200
CR2	equ	$04C6D5			; movep y0,x:<<$ffffb5 (TCR: TE0, transmit interrupt)
CR2V	equ	$400001

	include	"dsp_start.inc"
	include	"dsp_serial.inc"
	include	"n2x_dsp_main.inc"

; Test firmware of the Nord Lead 2x's DSPs (n2x_dsp.asm with the ESAI's
; receiver on too, which a board without audio input must still serve),
; sent by the 68k test firmware through the host port's boot protocol (length, address, words; the program
; then starts at p:0). Plays a saw out of ESAI transmitter 0 (two slots a
; frame, one interrupt a slot) whose increment each slot is the last word the
; host wrote (0: silence), and writes every received word back to the host.
; ESAI receiver 0 runs too (two slots a frame), its words unread.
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
	move	#>$000200,y0
	dc	$04C6D8			; movep y0,x:<<$ffffb8 (RCCR: two slots a frame)
	move	#>$000001,y0
	dc	$04C6D7			; movep y0,x:<<$ffffb7 (RCR: RE0, receiving what the board gives)
	include	"n2x_dsp_main.inc"

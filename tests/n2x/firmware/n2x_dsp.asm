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
	andi	#$fc,mr
loop	wait
	jmp	loop

txint	move	x:$10,b
	tst	b
	jeq	txoff
	move	x:$11,a
	move	b1,x0
	add	x0,a
	move	a1,x:$11
	move	a1,x0
	move	#>$200000,y0		; a quarter of full scale
	mpy	x0,y0,a
	jmp	txout
txoff	clr	a
txout	dc	$04CEC0			; movep a,x:<<$ffffa0 (TX0)
	rti

rxint
	include	"dsp_host.inc"
	rti

hcmd
	include	"dsp_hcmd.inc"
	rti
